// zirk: converts a placement file into a command script.
//
//   zirk [--strict] [--preview FILE.svg] [--] FileName(.ins) [output.cmd]
//   zirk --help | --version
//
// Run control only: the command line, the console messages, the plan of
// the outputs before anything is written, their commit in order, and every
// failure turned into a message and an exit status.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "convert.h"
#include "output_files.h"
#include "platform.h"
#include "preview.h"
#include "version.h"
#include "warnings.h"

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

// A failure: its fixed text, a line of its own, and the exit status.
struct failure {
    const char *text;
    int status;
};

constexpr failure FAIL_INPUT_OPEN{"Can't open input file \n", 1};
constexpr failure FAIL_INPUT_READ{"Can't read input file \n", 1};
constexpr failure FAIL_USAGE{"Can't use the command line \n", 1};
constexpr failure FAIL_OUTPUT_OPEN{"Can't open output file \n", 2};
constexpr failure FAIL_OUTPUT_WRITE{"Can't write output file \n", 2};
constexpr failure FAIL_STRICT{"Placement file gave warnings \n", 3};
constexpr failure FAIL_PREVIEW{"Can't write preview file \n", 4};

constexpr const char *NO_INPUT_NAME = "no placement file named";
constexpr const char *NOT_AN_OPTION = ": no such file, and no option of zirk (see zirk --help)";
constexpr const char *STRICT_REASON = ", and --strict fails the run for any";
constexpr const char *NO_PREVIEW_NAME = "--preview needs the picture's file name after it (see zirk --help)";
constexpr const char *OUTPUT_IS_INPUT = "it is the placement file itself, which would be destroyed";
constexpr const char *PICTURE_IS_SCRIPT = "it is the script itself, which would be replaced";

constexpr std::size_t IN_BLOCK_SIZE = 512 * 1024;
constexpr std::size_t OUT_BLOCK_SIZE = 256 * 1024;

// What the command line asks for.
struct command_line {
    bool strict = false, help = false, version = false;
    const char *preview_name = nullptr;
    const char *in_name = nullptr;   // none when no name is given
    const char *out_name = DEFAULT_OUT_NAME;
    const char *usage_error = nullptr;
};

// Where the banner and the completion line go: standard output, unless an
// output is that very file, which they would corrupt.
FILE *console = stdout;
int in_fd = -1;
output_file script, picture;

char in_block[IN_BLOCK_SIZE + LINE_READ_AHEAD];
char out_block[OUT_BLOCK_SIZE];

void report(const failure &kind, const char *reason)
{
    std::fprintf(stderr, "%s: %s\n", kind.text, reason);
}

// Reports the failure and ends the run with its status. Outputs not yet
// complete are discarded, so that the previous files stay as they were.
[[noreturn]] void fail_exit(const failure &kind, const char *reason)
{
    report(kind, reason);
    discard_output(script);
    discard_output(picture);
    if (in_fd >= 0)
        close_file(in_fd);
    std::exit(kind.status);
}

// Options are the leading arguments that are exactly one, up to "--";
// the names follow. --help and --version end the reading.
command_line parse_arguments(int argc, char **argv)
{
    command_line line;
    int first = 1;  // the first name
    for (; first < argc; ++first) {
        const std::string_view arg = argv[first];
        if (arg == "--help" || arg == "--version") {
            (arg == "--help" ? line.help : line.version) = true;
            return line;
        }
        if (arg == "--strict") {
            line.strict = true;
        } else if (arg == "--preview") {
            if (++first == argc || std::string_view(argv[first]).starts_with("--")) {
                line.usage_error = NO_PREVIEW_NAME;
                return line;
            }
            line.preview_name = argv[first];
        } else {
            first += arg == "--";
            break;
        }
    }
    const int names = argc - first;
    if (names >= 1)
        line.in_name = argv[first];
    if (names == 2)
        line.out_name = argv[first + 1];
    return line;
}

// Whether the file name leads to is standard output's.
bool is_standard_output(const char *name)
{
    file_facts named, standard_output;
    return name && facts_of_name(name, named) == 0 && facts_of_open_file(1, standard_output) == 0 &&
           named.id == standard_output.id;
}

void print_console(const char *text)
{
    std::fputs(text, console);
    std::fputc('\n', console);
    std::fflush(console);  // before any warning, so that a shared log reads in order
}

long read_input(void *, char *buf, std::size_t size)
{
    return read_some(in_fd, buf, size);
}

bool write_script(void *, const char *buf, std::size_t size)
{
    return write_output(script, buf, size);
}

void print_warning(void *, std::string_view line)
{
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

// Opens the placement file; its facts tell the outputs from it.
file_facts open_placement_file(const char *name)
{
    if (!name)
        fail_exit(FAIL_INPUT_OPEN, NO_INPUT_NAME);
    file_facts facts;
    in_fd = open_input(name);
    if (in_fd < 0) {
        const int error = errno;
        if (error == ENOENT && std::string_view(name).starts_with("--"))
            fail_exit(FAIL_INPUT_OPEN, quoted(name).append(NOT_AN_OPTION).c_str());
        // Windows refuses to open a folder with a reason of its own.
        const bool folder = facts_of_name(name, facts) == 0 && facts.type == file_type::directory;
        fail_exit(FAIL_INPUT_OPEN, std::strerror(folder ? EISDIR : error));
    }
    if (int error = facts_of_open_file(in_fd, facts))
        fail_exit(FAIL_INPUT_OPEN, std::strerror(error));
    if (facts.type == file_type::directory)
        fail_exit(FAIL_INPUT_OPEN, std::strerror(EISDIR));
    return facts;
}

// Writes the picture whole under its planned name. Returns 0 or errno.
int write_picture(const output_plan &plan, const std::string &svg)
{
    if (int error = open_output(plan, 1, picture))
        return error;
    if (!write_output(picture, svg.data(), svg.size())) {
        const int error = errno;
        discard_output(picture);
        return error;
    }
    return commit_output(picture);
}

// One conversion: the placement file opened, every output planned and
// checked against it and the others before anything is written, the
// script converted and put in place, then the picture; returns the status.
int run(const command_line &line)
{
    if (is_standard_output(line.out_name) || is_standard_output(line.preview_name))
        console = stderr;
    print_console(BANNER);
    if (!line.in_name)
        print_console(USAGE);
    const file_facts input = open_placement_file(line.in_name);

    output_plan script_plan, picture_plan;
    if (int error = plan_output(line.out_name, script_plan))
        fail_exit(FAIL_OUTPUT_OPEN, std::strerror(error));
    if (output_is(script_plan, input))
        fail_exit(FAIL_OUTPUT_OPEN, OUTPUT_IS_INPUT);
    // A picture that cannot be planned (its folder missing) costs the
    // script nothing and is told once the script is complete; one that
    // would replace the placement file or the script fails at once.
    int picture_error = 0;
    if (line.preview_name) {
        picture_error = plan_output(line.preview_name, picture_plan);
        if (picture_error == 0 && output_is(picture_plan, input))
            fail_exit(FAIL_PREVIEW, OUTPUT_IS_INPUT);
        if (picture_error == 0 && same_output(picture_plan, script_plan))
            fail_exit(FAIL_PREVIEW, PICTURE_IS_SCRIPT);
    }
    if (int error = open_output(script_plan, 0, script))
        fail_exit(FAIL_OUTPUT_OPEN, std::strerror(error));

    warning_log log(line.in_name, print_warning);
    line_reader in{.read = read_input, .source = nullptr, .block = in_block, .block_size = IN_BLOCK_SIZE};
    script_writer out{.write = write_script, .sink = nullptr, .block = out_block, .block_size = sizeof out_block};
    std::unique_ptr<preview> drawing;
    if (line.preview_name)
        drawing = std::make_unique<preview>();
    listener_fan_out listeners{&log, drawing.get()};
    conversion pass{.reader = in, .writer = out, .listener = listeners};
    convert_placement(pass);
    log_summary(log);
    if (in.read_error != 0)
        fail_exit(FAIL_INPUT_READ, std::strerror(in.read_error));
    if (!flush_script(out))
        fail_exit(FAIL_OUTPUT_WRITE, std::strerror(out.write_error));

    auto picture_written = [&] {
        return picture_error != 0 ? picture_error : write_picture(picture_plan, preview_svg(*drawing, line.in_name));
    };
    // The picture is drawn whatever --strict makes of the warnings, which
    // it shows.
    if (const unsigned long found = warnings_found(log); line.strict && found != 0) {
        discard_output(script);
        if (int error = drawing ? picture_written() : 0)
            report(FAIL_PREVIEW, std::strerror(error));
        const std::string reason =
            std::to_string(found).append(found == 1 ? " warning" : " warnings").append(STRICT_REASON);
        fail_exit(FAIL_STRICT, reason.c_str());
    }
    if (int error = commit_output(script))
        fail_exit(FAIL_OUTPUT_WRITE, std::strerror(error));
    const int picture_failed = drawing ? picture_written() : 0;
    std::fprintf(console, DONE, line.out_name);  // the script is complete, whatever became of the picture
    std::fflush(console);
    if (picture_failed)
        fail_exit(FAIL_PREVIEW, std::strerror(picture_failed));
    close_file(in_fd);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    open_missing_standard_streams();
    catch_signals();
    take_arguments(argc, argv);
    const command_line line = parse_arguments(argc, argv);
    if (line.help) {
        std::printf("%s\n%s\n", BANNER, HELP);
        return 0;
    }
    if (line.version) {
        std::puts(VERSION_TEXT);
        return 0;
    }
    if (line.usage_error)
        fail_exit(FAIL_USAGE, line.usage_error);
    return run(line);
}
