// The in-memory harness: a placement file converted as the program
// converts it, from bytes held in memory, with any block sizes, a reader
// that fails, the program's warning log and its picture, the writer
// thread, for the tests and the fuzz target.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "block_writer.h"
#include "file_pass.h"
#include "kernels.h"

// Input served from memory, at most block_size bytes a read; with
// fail_after set, the read after that many bytes fails with EIO.
struct memory_source {
    std::string_view data;
    std::size_t pos = 0;
    std::size_t fail_after = std::string_view::npos;
};

inline long read_memory(void *source, char *buf, std::size_t size)
{
    auto &src = *static_cast<memory_source *>(source);
    if (src.pos >= src.fail_after) {
        errno = EIO;
        return -1;
    }
    std::size_t n = std::min({size, src.data.size() - src.pos, src.fail_after - src.pos});
    std::memcpy(buf, src.data.data() + src.pos, n);
    src.pos += n;
    return static_cast<long>(n);
}

inline bool write_memory(void *sink, const char *buf, std::size_t size)
{
    static_cast<std::string *>(sink)->append(buf, size);
    return true;
}

// Keeps every warning the pass tells, as "LINE:COLUMN: text", or
// "LINE: text" for one about no column.
struct warning_list final : pass_listener {
    void warning_found(const placement_warning &warning) override
    {
        std::string where = std::to_string(warning.line_no);
        if (warning.column != 0)
            where.append(":").append(std::to_string(warning.column));
        lines.push_back(where.append(": ").append(warning.text));
        kinds.push_back(warning.kind);
    }

    std::vector<std::string> lines;
    std::vector<warning_kind> kinds;
};

// How a pass in memory is built.
struct memory_pass {
    std::size_t in_block_size = 4096, out_block_size = 4096;
    std::size_t fail_after = std::string_view::npos;  // reading fails after that many bytes
    bool stream = false;   // read as a stream, not read on past the end marker, rather than as a regular file
    const pass_kernels *kernels = &chosen_kernels();
    bool log = false;      // through the program's warning log, its lines kept
    bool picture = false;  // drawn as the program draws it, the picture kept
    pass_listener *listener = nullptr;  // told every event as well
    std::string_view file_name = "f.ins";
    const block_writer_config *writer_thread = nullptr;  // the script's blocks through the writer thread so set up
};

struct memory_result {
    std::string script;
    std::vector<std::string> warnings;   // every warning told
    std::vector<warning_kind> warning_kinds;  // and its kind
    std::vector<std::string> log_lines;  // what the log printed, its summary last
    std::string svg;
    int read_error = 0;
};

inline memory_result convert_in_memory(std::string_view input, const memory_pass &how = {})
{
    memory_result result;
    memory_source source{input, 0, how.fail_after};
    std::vector<char> in_block(how.in_block_size + LINE_READ_AHEAD), out_block(how.out_block_size);
    line_reader reader({.read = read_memory, .source = &source, .block = in_block.data(),
                        .block_size = how.in_block_size, .kernels = how.kernels,
                        .reads = how.stream ? input_reads::to_end_marker : input_reads::to_its_end});
    script_writer writer{.write = write_memory, .sink = &result.script, .block = out_block.data(),
                         .block_size = out_block.size()};
    warning_list every_warning;
    listener_fan_out also{&every_warning, how.listener};
    warning_log log(how.file_name, [](void *sink, std::string_view line) {
        static_cast<std::vector<std::string> *>(sink)->emplace_back(line);
    }, &result.log_lines);
    std::optional<preview> picture;  // made only for a run that draws it
    std::optional<block_writer> threaded;
    if (how.writer_thread)
        threaded.emplace(writer, *how.writer_thread);
    if (how.picture)
        picture.emplace();
    convert_file({.reader = reader, .writer = writer, .log = how.log ? &log : nullptr,
                  .picture = picture ? &*picture : nullptr, .also = &also});
    if (threaded)
        threaded->finish();
    else
        flush_script(writer);
    result.warnings = std::move(every_warning.lines);
    result.warning_kinds = std::move(every_warning.kinds);
    if (picture)
        result.svg = preview_svg(*picture, how.file_name);
    result.read_error = reader.read_failure();
    return result;
}

// A test's name for a build of the kernels: "avx2-bmi2" as avx2_bmi2.
inline std::string kernel_name(const kernel_build &build)
{
    std::string name = build.kernels->name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}
