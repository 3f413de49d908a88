// Runs the block reader and the conversion pass on bytes held in memory,
// for the tests and the fuzz target.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert.h"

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

// Keeps each warning as "LINE: text".
inline void keep_warning(void *listener, warning_kind, unsigned long line_no, std::string_view text)
{
    static_cast<std::vector<std::string> *>(listener)->push_back(std::to_string(line_no).append(": ").append(text));
}

struct memory_result {
    std::string script;
    std::vector<std::string> warnings;
    int read_error = 0;
};

inline void log_in_memory(void *log, warning_kind kind, unsigned long line_no, std::string_view text)
{
    log_warning(*static_cast<warning_log *>(log), kind, line_no, text);
}

// The script and the picture of what it places.
inline std::pair<std::string, std::string> convert_with_picture(std::string_view input, std::string_view name = "f.ins")
{
    std::string script;
    std::vector<std::string> warnings;
    preview picture;
    memory_source source{input};
    std::vector<char> in_block(4096 + LINE_READ_AHEAD), out_block(4096);
    line_reader in{.read = read_memory, .source = &source, .block = in_block.data(), .block_size = 4096};
    script_writer out{.write = write_memory, .sink = &script, .block = out_block.data(), .block_size = out_block.size()};
    conversion pass{.in_file = in, .out_file = out, .warn = keep_warning, .listener = &warnings, .picture = &picture};
    scan(pass);
    flush_script(out);
    return {script, preview_svg(picture, name)};
}

// The script and the lines the user would see: the warnings through the
// bounded log, then its summary.
inline std::pair<std::string, std::vector<std::string>> convert_with_log(std::string_view input)
{
    std::pair<std::string, std::vector<std::string>> result;
    memory_source source{input};
    std::vector<char> in_block(4096 + LINE_READ_AHEAD), out_block(4096);
    warning_log log{.file_name = "f.ins", .print = [](void *sink, std::string_view line) {
                        static_cast<std::vector<std::string> *>(sink)->emplace_back(line);
                    },
                    .sink = &result.second};
    line_reader in{.read = read_memory, .source = &source, .block = in_block.data(), .block_size = 4096};
    script_writer out{.write = write_memory, .sink = &result.first, .block = out_block.data(),
                      .block_size = out_block.size()};
    conversion pass{.in_file = in, .out_file = out, .warn = log_in_memory, .listener = &log};
    scan(pass);
    flush_script(out);
    log_summary(log);
    return result;
}

// Converts input read in blocks of in_block_size and written in blocks of
// out_block_size; with fail_after set, reading fails after that many bytes.
inline memory_result convert_in_memory(std::string_view input, std::size_t in_block_size = 4096,
                                       std::size_t out_block_size = 4096,
                                       std::size_t fail_after = std::string_view::npos)
{
    memory_result result;
    memory_source source{input, 0, fail_after};
    std::vector<char> in_block(in_block_size + LINE_READ_AHEAD), out_block(out_block_size);
    line_reader in{.read = read_memory, .source = &source, .block = in_block.data(),
                   .block_size = in_block_size};
    script_writer out{.write = write_memory, .sink = &result.script, .block = out_block.data(),
                      .block_size = out_block.size()};
    conversion pass{.in_file = in, .out_file = out, .warn = keep_warning, .listener = &result.warnings};
    scan(pass);
    flush_script(out);
    result.read_error = in.read_error;
    return result;
}

// While one made with baseline set lives, the pass takes its baseline
// build whatever the processor.
class build_choice {
public:
    explicit build_choice(bool baseline)
    {
#if ZIRK_AVX2_DISPATCH
        pass_avx2_wanted = !baseline;
#endif
        name_ = baseline ? "baseline build" : "build for this processor";
    }
    ~build_choice()
    {
#if ZIRK_AVX2_DISPATCH
        pass_avx2_wanted = true;
#endif
    }
    build_choice(const build_choice &) = delete;
    build_choice &operator=(const build_choice &) = delete;
    const char *name() const { return name_; }

private:
    const char *name_;
};
