// zirk: converts a placement file into a command script.
//
//   zirk FileName(.ins) [output.cmd]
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

#include "convert.h"
#include "system_files.h"
#include "version.h"

#ifndef O_BINARY
#define O_BINARY 0  // the script's CR LF line ends are written as they are
#endif

#ifdef _WIN32
using io_count = unsigned;  // the byte count that Windows' read and write take
#else
using io_count = std::size_t;
#endif

namespace {

constexpr const char *BANNER = " ZIRK ver " ZIRK_VERSION "  " ZIRK_NOTICE;
constexpr const char *USAGE = " Usage : ZIRK  FileName(.ins) <output.cmd>";
constexpr const char *DONE = " Done ..  Output: %s \n";
constexpr const char *DEFAULT_OUT_NAME = "zirk.cmd";

enum fail_kind { FAIL_INPUT_OPEN, FAIL_OUTPUT_OPEN, FAIL_INPUT_READ, FAIL_OUTPUT_WRITE };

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
};

constexpr const char *NO_INPUT_NAME = "no placement file named";
constexpr const char *OUTPUT_IS_INPUT = "it is the placement file itself, which would be destroyed";

constexpr std::size_t IN_BLOCK_SIZE = 512 * 1024;
constexpr std::size_t OUT_BLOCK_SIZE = 256 * 1024;

const char *in_name;
int in_fd = -1;
const char *out_name = DEFAULT_OUT_NAME;
int out_fd = -1;
bool out_is_regular;  // a script that can be removed when it comes out short

char in_block[IN_BLOCK_SIZE + LINE_READ_AHEAD];
char out_block[OUT_BLOCK_SIZE];

// Reports the failure and ends the run with its status. An incomplete
// script is removed, so that it is never taken for a complete one.
[[noreturn]] void fail_exit(fail_kind kind, const char *reason)
{
    std::fprintf(stderr, "%s: %s\n", FAILURES[kind].text, reason);
    if (kind == FAIL_INPUT_READ || kind == FAIL_OUTPUT_WRITE) {
        if (out_is_regular)
            discard_script(out_fd, out_name);
        else if (out_fd >= 0)
            close(out_fd);
    }
    if (in_fd >= 0)
        close(in_fd);
    std::exit(FAILURES[kind].status);
}

long read_input(void *, char *buf, std::size_t size)
{
    return read(in_fd, buf, static_cast<io_count>(size));  // size is at most a block
}

bool write_script(void *, const char *buf, std::size_t size)
{
    while (size != 0) {
        auto done = write(out_fd, buf, static_cast<io_count>(size));  // size is at most a block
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

void warn_user(void *, unsigned long line_no, const char *text)
{
    std::fprintf(stderr, "%s:%lu: warning: %s\n", in_name, line_no, text);
}

// The system's text for the failed open of name. The open's errno is
// taken before the look at name, which may set errno again.
const char *open_error(const char *name)
{
    int error = errno;
    return std::strerror(is_directory(name) ? EISDIR : error);
}

void open_input()
{
    if (!in_name)
        fail_exit(FAIL_INPUT_OPEN, NO_INPUT_NAME);
    in_fd = open(in_name, O_RDONLY | O_BINARY);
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
    // Opening for writing empties the file, so a script name that leads to
    // the placement file is refused before anything is opened.
    if (is_same_file(in_fd, out_name))
        fail_exit(FAIL_OUTPUT_OPEN, OUTPUT_IS_INPUT);
    out_fd = open(out_name, O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0666);
    if (out_fd < 0)
        fail_exit(FAIL_OUTPUT_OPEN, open_error(out_name));
    struct stat out_stat;
    out_is_regular = fstat(out_fd, &out_stat) == 0 && S_ISREG(out_stat.st_mode);
}

}  // namespace

int main(int argc, char **argv)
{
    report_file_size_limit_as_write_error();

    std::puts(BANNER);
    if (argc < 2)
        std::puts(USAGE);
    else
        in_name = argv[1];

    open_input();
    if (argc == 3)
        out_name = argv[2];
    open_output();

    line_reader in{.read = read_input, .source = nullptr, .block = in_block, .block_size = IN_BLOCK_SIZE};
    script_writer out{.write = write_script, .sink = nullptr, .block = out_block, .block_size = sizeof out_block};
    conversion pass{.in_file = in, .out_file = out, .warn = warn_user, .listener = nullptr};
    scan(pass);

    if (in.read_error != 0)
        fail_exit(FAIL_INPUT_READ, std::strerror(in.read_error));
    if (!flush_script(out))
        fail_exit(FAIL_OUTPUT_WRITE, std::strerror(out.write_error));
    if (close(out_fd) != 0) {
        int error = errno;
        out_fd = -1;  // closed all the same; the script is removed by its name
        fail_exit(FAIL_OUTPUT_WRITE, std::strerror(error));
    }

    std::printf(DONE, out_name);
    close(in_fd);
    return 0;
}
