// zirk: converts a placement file into a command script.
//
//   zirk [--strict] [--preview FILE.svg] FileName(.ins) [output.cmd]
//   zirk --help | --version
//
// Run control only: the console messages, opening and closing both files,
// and turning every failure into a message and an exit status.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "convert.h"
#include "preview.h"
#include "system_files.h"
#include "version.h"
#include "warnings.h"

#ifndef O_BINARY
#define O_BINARY 0  // the placement file's bytes are read as they are
#endif

#ifdef _WIN32
using io_count = unsigned;  // the byte count that Windows' read and write take
#else
using io_count = std::size_t;
#endif

namespace {

constexpr const char *BANNER = " ZIRK ver " ZIRK_VERSION "  " ZIRK_NOTICE;
constexpr const char *USAGE = " Usage : ZIRK  FileName(.ins) <output.cmd>";
constexpr const char *HELP =
    " Usage : ZIRK  [options] FileName(.ins) <output.cmd>\n"
    "\n"
    " Converts the placement file into a command script, by default zirk.cmd\n"
    " in the current folder. Leading arguments that are exactly one of these\n"
    " are options:\n"
    "   --strict    any warning fails the run, and no script is written\n"
    "   --preview FILE.svg\n"
    "               also draw what the script places, as a picture\n"
    "   --help      print this help\n"
    "   --version   print the version\n"
    "   --          end the options\n"
    "\n"
    " Exit status: 0 the script is complete; 1 the placement file could not be\n"
    " opened or read; 2 the script could not be opened or written; 3 --strict\n"
    " and the placement file gave warnings; 4 the picture could not be written.";
constexpr const char *VERSION_TEXT = "zirk " ZIRK_FULL_VERSION "\n" ZIRK_NOTICE ", under the ISC licence";
constexpr const char *DONE = " Done ..  Output: %s \n";
constexpr const char *DEFAULT_OUT_NAME = "zirk.cmd";

enum fail_kind { FAIL_INPUT_OPEN, FAIL_OUTPUT_OPEN, FAIL_INPUT_READ, FAIL_OUTPUT_WRITE, FAIL_STRICT, FAIL_PREVIEW };

struct failure {
    const char *text;
    int status;
};

constexpr failure FAILURES[] = {
    // FAIL_INPUT_OPEN
    {"Can't open input file \n", 1},
    // FAIL_OUTPUT_OPEN
    {"Can't open output file \n", 2},
    // FAIL_INPUT_READ
    {"Can't read input file \n", 1},
    // FAIL_OUTPUT_WRITE
    {"Can't write output file \n", 2},
    // FAIL_STRICT
    {"Placement file gave warnings \n", 3},
    // FAIL_PREVIEW
    {"Can't write preview file \n", 4},
};

constexpr const char *NO_INPUT_NAME = "no placement file named";
constexpr const char *NOT_AN_OPTION = ": no such file, and no option of zirk (see zirk --help)";
constexpr const char *STRICT_REASON = ", and --strict fails the run for any";
constexpr const char *NO_PREVIEW_NAME = "--preview names no file";
constexpr const char *OUTPUT_IS_INPUT = "it is the placement file itself, which would be destroyed";

constexpr std::size_t IN_BLOCK_SIZE = 512 * 1024;
constexpr std::size_t OUT_BLOCK_SIZE = 256 * 1024;

const char *in_name;
int in_fd = -1;
const char *out_name = DEFAULT_OUT_NAME;
script_file script;
bool preview_pending;  // the script is complete, and only the picture failed

char in_block[IN_BLOCK_SIZE + LINE_READ_AHEAD];
char out_block[OUT_BLOCK_SIZE];

// Reports the failure and ends the run with its status. An incomplete
// script is discarded, so that it is never taken for a complete one, and
// the previous one kept where it can be.
[[noreturn]] void fail_exit(fail_kind kind, const char *reason)
{
    std::fprintf(stderr, "%s: %s\n", FAILURES[kind].text, reason);
    if (kind == FAIL_INPUT_READ || kind == FAIL_OUTPUT_WRITE || kind == FAIL_STRICT)
        discard_script(script);
    if (kind == FAIL_PREVIEW && std::exchange(preview_pending, false))
        std::printf(DONE, out_name);  // the script is complete all the same
    if (in_fd >= 0)
        close(in_fd);
    std::exit(FAILURES[kind].status);
}

long read_input(void *, char *buf, std::size_t size)
{
    return read(in_fd, buf, static_cast<io_count>(size));  // size is at most a block
}

// Writes all size bytes to fd, a block at most at a time. Returns false,
// with errno set, when it cannot.
bool write_all(int fd, const char *buf, std::size_t size)
{
    while (size != 0) {
        auto done = write(fd, buf, static_cast<io_count>(std::min(size, OUT_BLOCK_SIZE)));
        if (done < 0 && errno == EINTR)
            continue;
        if (done == 0)
            errno = EIO;  // no progress and no reason given
        if (done <= 0)
            return false;
        buf += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

bool write_script(void *, const char *buf, std::size_t size)
{
    return write_all(script.fd, buf, size);
}

void print_warning(void *, std::string_view line)
{
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

// The system's text for the failed open of name. The open's errno is
// taken before the look at name, which may set errno again.
const char *open_error(const char *name)
{
    int error = errno;
    return std::strerror(is_directory(name) ? EISDIR : error);
}

// Writes the picture whole under its name, as the script is written.
// Returns why it could not, or nullptr.
const char *write_preview(const char *name, const std::string &svg)
{
    if (is_same_file(in_fd, name))
        return OUTPUT_IS_INPUT;
    script_file file;
    if (!open_script(name, file))
        return open_error(name);
    if (!write_all(file.fd, svg.data(), svg.size())) {
        const int error = errno;
        discard_script(file);
        return std::strerror(error);
    }
    return commit_script(file) ? nullptr : std::strerror(errno);
}

void open_input()
{
    if (!in_name)
        fail_exit(FAIL_INPUT_OPEN, NO_INPUT_NAME);
    in_fd = open_file(in_name, O_RDONLY | O_BINARY);
    if (in_fd < 0 && errno == ENOENT && std::string_view(in_name).starts_with("--")) {
        std::string reason = quoted(in_name).append(NOT_AN_OPTION);
        fail_exit(FAIL_INPUT_OPEN, reason.c_str());
    }
    if (in_fd < 0)
        fail_exit(FAIL_INPUT_OPEN, open_error(in_name));
    struct stat in_stat;
    if (fstat(in_fd, &in_stat) != 0)
        fail_exit(FAIL_INPUT_OPEN, std::strerror(errno));
    if (S_ISDIR(in_stat.st_mode))
        fail_exit(FAIL_INPUT_OPEN, std::strerror(EISDIR));
}

void open_output()
{
    // A script name that leads to the placement file is refused before
    // anything is created.
    if (is_same_file(in_fd, out_name))
        fail_exit(FAIL_OUTPUT_OPEN, OUTPUT_IS_INPUT);
    if (!open_script(out_name, script))
        fail_exit(FAIL_OUTPUT_OPEN, open_error(out_name));
}

}  // namespace

int main(int argc, char **argv)
{
    set_signals();
    take_arguments(argc, argv);

    bool strict = false;
    const char *preview_name = nullptr;
    int first = 1;  // the first file name
    for (; first < argc; ++first) {
        const std::string_view arg = argv[first];
        if (arg == "--help") {
            std::printf("%s\n%s\n", BANNER, HELP);
            return 0;
        }
        if (arg == "--version") {
            std::puts(VERSION_TEXT);
            return 0;
        }
        if (arg == "--strict") {
            strict = true;
            continue;
        }
        if (arg == "--preview") {
            if (++first == argc)
                fail_exit(FAIL_PREVIEW, NO_PREVIEW_NAME);
            preview_name = argv[first];
            continue;
        }
        first += arg == "--";
        break;
    }
    const int names = argc - first;

    std::puts(BANNER);
    if (names < 1)
        std::puts(USAGE);
    else
        in_name = argv[first];

    open_input();
    if (names == 2)
        out_name = argv[first + 1];
    open_output();

    warning_log log(in_name, print_warning);
    line_reader in{.read = read_input, .source = nullptr, .block = in_block, .block_size = IN_BLOCK_SIZE};
    script_writer out{.write = write_script, .sink = nullptr, .block = out_block, .block_size = sizeof out_block};
    std::unique_ptr<preview> picture;
    if (preview_name)
        picture = std::make_unique<preview>();
    listener_fan_out listeners{&log, picture.get()};
    conversion pass{.reader = in, .writer = out, .listener = listeners};
    convert_placement(pass);
    log_summary(log);

    if (in.read_error != 0)
        fail_exit(FAIL_INPUT_READ, std::strerror(in.read_error));
    if (!flush_script(out))
        fail_exit(FAIL_OUTPUT_WRITE, std::strerror(out.write_error));
    // The picture is drawn whatever --strict makes of the warnings, which
    // it shows; a picture that cannot be written costs the script nothing.
    // It is written when the script is in place or discarded, so that no
    // more than one new file is there for a signal to remove.
    if (strict && warnings_found(log) != 0) {
        discard_script(script);
        if (picture)
            write_preview(preview_name, preview_svg(*picture, in_name));
        const unsigned long found = warnings_found(log);
        std::string reason = std::to_string(found).append(found == 1 ? " warning" : " warnings").append(STRICT_REASON);
        fail_exit(FAIL_STRICT, reason.c_str());
    }
    if (!commit_script(script))
        fail_exit(FAIL_OUTPUT_WRITE, std::strerror(errno));
    if (const char *reason = picture ? write_preview(preview_name, preview_svg(*picture, in_name)) : nullptr) {
        preview_pending = true;
        fail_exit(FAIL_PREVIEW, reason);
    }

    std::printf(DONE, out_name);
    close(in_fd);
    return 0;
}
