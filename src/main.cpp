// zirk: converts a placement file into a command script (HELP below says
// how it is called).
//
// Run control only: the command line, the console messages, the plan of
// the outputs before anything is written, their commit in order, and every
// failure turned into a message and an exit status.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "block_writer.h"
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
    "Usage: zirk [OPTION]... FILE.ins [SCRIPT]\n"
    "Converts the placement file FILE.ins into a command script: SCRIPT when it\n"
    "is the only other name, else zirk.cmd in the current folder. Options may\n"
    "stand anywhere before \"--\"; every argument after it is a name.\n"
    "\n"
    "      --strict            fail on any warning, and write no script\n"
    "      --preview FILE.svg  also draw what the script places, as a picture\n"
    "  -q, --quiet             print no banner and no completion line\n"
    "      --help              print this help and exit\n"
    "      --version           print the version and exit\n"
    "      --                  end the options\n"
    "\n"
    "Exit status:\n"
    "  0  the script is complete\n"
    "  1  the placement file could not be opened or read, or the command line\n"
    "     could not be used\n"
    "  2  the script could not be opened or written\n"
    "  3  --strict, and there were warnings\n"
    "  4  the picture could not be written; the script is complete\n"
    "\n"
    "See zirk(1).\n";
constexpr const char *VERSION_TEXT =
    "zirk " ZIRK_FULL_VERSION "\n"
    "Copyright (C) 2026 the zirk developers\n"
    "ISC licence: free to use, copy, modify and distribute, with no warranty.\n";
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
constexpr failure FAIL_STANDARD_OUTPUT{"Can't write standard output \n", 2};

constexpr const char *NO_INPUT_NAME = "no placement file named";
constexpr const char *SEE_HELP = " (see zirk --help)";
constexpr const char *NOT_AN_OPTION = "no such file, and no option of zirk";
constexpr const char *STRICT_REASON = ", and --strict fails the run for any";
constexpr const char *NO_PREVIEW_NAME = "--preview needs the picture's file name after it";
constexpr const char *OUTPUT_IS_INPUT = "it is the placement file itself, which would be destroyed";
constexpr const char *PICTURE_IS_SCRIPT = "it is the script itself, which would be replaced";
constexpr const char *INPUT_ROLE = "the placement file";
constexpr const char *SCRIPT_ROLE = "the script";
constexpr const char *PICTURE_ROLE = "the picture";

constexpr std::size_t IN_BLOCK_SIZE = 512 * 1024;
constexpr std::size_t OUT_BLOCK_SIZE = 128 * 1024;  // four of them in the writer thread's ring

// What the command line asks for.
struct command_line {
    bool strict = false, quiet = false, help = false, version = false;
    const char *preview_name = nullptr;
    const char *in_name = nullptr;   // none when no name is given
    const char *out_name = DEFAULT_OUT_NAME;
    std::vector<const char *> left_out;  // the names past the script's, ignored
    std::string usage_error;
};

// Where the banner and the completion line go: standard output, unless an
// output is that very file, which they would corrupt.
FILE *console = stdout;
int in_fd = -1;
output_file script, picture;

char in_block[IN_BLOCK_SIZE + LINE_READ_AHEAD];
char out_block[OUT_BLOCK_SIZE];

// A name as the warnings begin with it and the completion line ends with
// it: as given, so that editors find it, unless a byte of it needs
// escaping.
std::string shown_name(std::string_view name)
{
    const std::string shown = quoted_name(name);
    return shown.size() == name.size() + 2 ? std::string(name) : shown;
}

// The line after a failure that names its file: zirk: "NAME": WHAT.
std::string about(std::string_view name, std::string_view what)
{
    return quoted_name(name).append(": ").append(what);
}

void report(const failure &kind, const char *reason, const std::string &file_line = {})
{
    std::fprintf(stderr, "%s: %s\n", kind.text, reason);
    if (!file_line.empty())
        std::fprintf(stderr, "zirk: %s\n", file_line.c_str());
}

// Reports the failure and ends the run with its status. Outputs not yet
// complete are discarded, so that the previous files stay as they were.
[[noreturn]] void fail_exit(const failure &kind, const char *reason, const std::string &file_line = {})
{
    report(kind, reason, file_line);
    discard_output(script);
    discard_output(picture);
    if (in_fd >= 0)
        close_file(in_fd);
    std::exit(kind.status);
}

enum class option { strict, preview, quiet, help, version, end_of_options };

struct option_name {
    std::string_view name;
    option what;
};

// Every option by each of its names.
constexpr option_name OPTIONS[] = {
    {"--strict", option::strict}, {"--preview", option::preview}, {"-q", option::quiet},
    {"--quiet", option::quiet},   {"--help", option::help},       {"--version", option::version},
    {"--", option::end_of_options},
};

// The option an argument is exactly, or none.
const option_name *option_named(std::string_view arg)
{
    for (const option_name &o : OPTIONS)
        if (arg == o.name)
            return &o;
    return nullptr;
}

std::string misspelt_option(std::string_view name);

// An argument that is exactly an option is the option wherever it stands
// before "--"; every other argument, and every one after "--", is a name.
// --help and --version end the reading.
command_line parse_arguments(int argc, char **argv)
{
    command_line line;
    std::vector<const char *> names;
    bool options_ended = false;
    bool script_before_end = false;  // the script's name, given before "--"?
    for (int i = 1; i < argc; ++i) {
        const option_name *given = options_ended ? nullptr : option_named(argv[i]);
        if (!given) {
            names.push_back(argv[i]);
            if (names.size() == 2)
                script_before_end = !options_ended;
            continue;
        }
        switch (given->what) {
        case option::end_of_options:
            options_ended = true;
            continue;
        case option::help:
        case option::version:
            (given->what == option::help ? line.help : line.version) = true;
            return line;
        case option::strict:
            line.strict = true;
            continue;
        case option::quiet:
            line.quiet = true;
            continue;
        case option::preview:
            break;
        }
        // --preview and its picture's name
        if (++i == argc || option_named(argv[i]) || std::string_view(argv[i]).starts_with("--")) {
            line.usage_error = std::string(NO_PREVIEW_NAME) + SEE_HELP;
            return line;
        }
        if (line.preview_name && std::string_view(line.preview_name) != argv[i]) {
            line.usage_error = "--preview is given twice, as " + quoted_name(line.preview_name) + " and as " +
                               quoted_name(argv[i]) + ": give it once";
            return line;
        }
        line.preview_name = argv[i];
    }
    if (!names.empty())
        line.in_name = names[0];
    if (names.size() == 2)
        line.out_name = names[1];
    if (names.size() == 2 && script_before_end)
        line.usage_error = misspelt_option(line.out_name);
    if (names.size() > 2)
        line.left_out.assign(names.begin() + 1, names.end());
    return line;
}

// How many letters must be put in, taken out or changed to turn a into b.
std::size_t edits_between(std::string_view a, std::string_view b)
{
    std::vector<std::size_t> row(b.size() + 1);  // from a's first i letters to b's first j
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The option a name that is no file may have meant: a spelling of help or
// version from other systems, or an option but for letter case, a letter
// or two, or its end.
const char *option_meant(std::string_view arg)
{
    if (arg == "-?" || arg == "/?" || arg == "-h" || arg == "/h")
        return "--help";
    if (arg == "-V" || arg == "-v")
        return "--version";
    if (const std::size_t equals = arg.find('='); equals != std::string_view::npos)
        if (const option_name *given = option_named(arg.substr(0, equals)))
            return given->name.data();  // --preview=FILE for --preview FILE
    const std::size_t dashes = arg.find_first_not_of('-');
    if (dashes == 0 || dashes == std::string_view::npos)
        return nullptr;
    std::string word;
    for (char c : arg.substr(dashes))
        word += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (word.size() < 3)
        return nullptr;
    for (const option_name &o : OPTIONS) {
        if (!o.name.starts_with("--") || o.name.size() == 2)
            continue;  // a short name, or the end of the options
        const std::string_view name = o.name.substr(2);
        if (name.starts_with(word) || edits_between(word, name) <= (name.size() > 4 ? 2u : 1u))
            return o.name.data();
    }
    return nullptr;
}

// Why a script's name given before "--" is a usage error, or "": a name
// that looks like an option and is no file was most likely meant as one.
std::string misspelt_option(std::string_view name)
{
    file_facts facts;
    if (name.size() < 2 || !name.starts_with('-') || facts_of_name(std::string(name), facts) == 0)
        return {};
    std::string why = quoted_name(name).append(" is no option of zirk");
    if (const char *option = option_meant(name))
        why.append(": did you mean ").append(option).append("?");
    return why.append(" (a script of that name is given after \"--\")");
}

// What is wrong with the folder of an output or of the placement file,
// where the name's folder is missing or no folder; "" otherwise.
std::string folder_trouble(const std::string &name)
{
    std::string folder, base;
    split_path(name, folder, base);
    if (folder.empty())
        return {};
    if (folder.size() > 1)
        folder.pop_back();  // the separator
    file_facts facts;
    if (facts_of_name(folder, facts) != 0)
        return "the folder " + quoted_name(folder) + " does not exist";
    if (facts.type != file_type::directory)
        return quoted_name(folder) + " is no folder";
    return {};
}

// The line that names an output that cannot be made, and why where that
// can be told.
std::string about_output(const char *name, int error, const char *role)
{
    const std::string trouble = error == ENOENT || error == ENOTDIR ? folder_trouble(name) : std::string();
    return about(name, trouble.empty() ? role : trouble);
}

// The line that names a placement file that cannot be opened, with the
// name the user may have meant where it is no file.
std::string about_input(const char *name)
{
    file_facts facts;
    if (facts_of_name(name, facts) != 0) {
        if (const char *option = option_meant(name))
            return about(name, std::string("no such file; did you mean ").append(option).append("?"));
        if (std::string_view(name).starts_with("--"))
            return about(name, std::string(NOT_AN_OPTION) + SEE_HELP);
        if (std::string trouble = folder_trouble(name); !trouble.empty())
            return about(name, trouble);
        std::string folder, base;
        split_path(name, folder, base);
        const std::string with_extension = std::string(name) + ".ins";
        if (base.find('.') == std::string::npos && facts_of_name(with_extension, facts) == 0)
            return about(name, "no such file; no extension is added: did you mean " + quoted_name(with_extension) +
                                   "?");
    }
    return about(name, INPUT_ROLE);
}

// The warning that names the names past the script's, which are ignored.
std::string left_out_warning(const std::vector<const char *> &names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text.append(i == 0 ? "" : i + 1 == names.size() ? " and " : ", ").append(quoted_name(names[i]));
    return text.append(warning_text(warning_kind::names_left_out)).append(DEFAULT_OUT_NAME);
}

// Prints the help or the version. Returns the exit status: standard
// output that cannot be written fails the run.
int print_to_standard_output(const char *text)
{
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        report(FAIL_STANDARD_OUTPUT, std::strerror(errno));
        return FAIL_STANDARD_OUTPUT.status;
    }
    return 0;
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
        // Windows refuses to open a folder with a reason of its own.
        const bool folder = facts_of_name(name, facts) == 0 && facts.type == file_type::directory;
        fail_exit(FAIL_INPUT_OPEN, std::strerror(folder ? EISDIR : error), about_input(name));
    }
    if (int error = facts_of_open_file(in_fd, facts))
        fail_exit(FAIL_INPUT_OPEN, std::strerror(error), about_input(name));
    if (facts.type == file_type::directory)
        fail_exit(FAIL_INPUT_OPEN, std::strerror(EISDIR), about_input(name));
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
    if (!line.quiet)
        print_console(BANNER);
    if (!line.in_name)
        print_console(USAGE);
    const file_facts input = open_placement_file(line.in_name);

    output_plan script_plan, picture_plan;
    if (int error = plan_output(line.out_name, script_plan))
        fail_exit(FAIL_OUTPUT_OPEN, std::strerror(error), about_output(line.out_name, error, SCRIPT_ROLE));
    if (output_is(script_plan, input))
        fail_exit(FAIL_OUTPUT_OPEN, OUTPUT_IS_INPUT, about(line.out_name, SCRIPT_ROLE));
    // A picture that cannot be planned (its folder missing) costs the
    // script nothing and is told once the script is complete; one that
    // would replace the placement file or the script fails at once.
    int picture_error = 0;
    if (line.preview_name) {
        picture_error = plan_output(line.preview_name, picture_plan);
        if (picture_error == 0 && output_is(picture_plan, input))
            fail_exit(FAIL_PREVIEW, OUTPUT_IS_INPUT, about(line.preview_name, PICTURE_ROLE));
        if (picture_error == 0 && same_output(picture_plan, script_plan))
            fail_exit(FAIL_PREVIEW, PICTURE_IS_SCRIPT, about(line.preview_name, PICTURE_ROLE));
    }
    if (int error = open_output(script_plan, 0, script))
        fail_exit(FAIL_OUTPUT_OPEN, std::strerror(error), about_output(line.out_name, error, SCRIPT_ROLE));

    const std::string shown_input = shown_name(line.in_name);
    warning_log log(shown_input, print_warning);
    line_reader in{.read = read_input, .source = nullptr, .block = in_block, .block_size = IN_BLOCK_SIZE};
    script_writer out{.write = write_script, .sink = nullptr, .block = out_block, .block_size = sizeof out_block};
    // A large script's blocks are written on a thread of their own.
    block_writer script_blocks(out, {.threaded_from = writer_thread_from(), .hold_signals = hold_signals,
                                     .release_signals = release_signals});
    std::unique_ptr<preview> drawing;
    if (line.preview_name)
        drawing = std::make_unique<preview>();
    listener_fan_out listeners{&log, drawing.get()};
    if (!line.left_out.empty()) {
        const std::string left_out = left_out_warning(line.left_out);
        listeners.warning_found({.kind = warning_kind::names_left_out, .line_no = 0, .text = left_out});
    }
    conversion pass{.reader = in, .writer = out, .listener = listeners};
    convert_placement(pass);
    // The writer thread ended before any failure path touches the script.
    const bool script_written = script_blocks.finish();
    log_summary(log);
    if (in.read_error != 0)
        fail_exit(FAIL_INPUT_READ, std::strerror(in.read_error), about(line.in_name, INPUT_ROLE));
    if (!script_written)
        fail_exit(FAIL_OUTPUT_WRITE, std::strerror(out.write_error), about(line.out_name, SCRIPT_ROLE));

    auto picture_written = [&] {
        return picture_error != 0 ? picture_error : write_picture(picture_plan, preview_svg(*drawing, line.in_name));
    };
    // The picture is drawn whatever --strict makes of the warnings, which
    // it shows.
    if (const unsigned long found = warnings_found(log); line.strict && found != 0) {
        discard_output(script);
        if (int error = drawing ? picture_written() : 0)
            report(FAIL_PREVIEW, std::strerror(error), about_output(line.preview_name, error, PICTURE_ROLE));
        const std::string reason =
            warnings_count(found).append(STRICT_REASON);
        fail_exit(FAIL_STRICT, reason.c_str());
    }
    if (int error = commit_output(script))
        fail_exit(FAIL_OUTPUT_WRITE, std::strerror(error), about(line.out_name, SCRIPT_ROLE));
    const int picture_failed = drawing ? picture_written() : 0;
    if (!line.quiet) {
        std::fprintf(console, DONE, shown_name(line.out_name).c_str());  // the script is complete, whatever became of the picture
        std::fflush(console);
    }
    if (picture_failed)
        fail_exit(FAIL_PREVIEW, std::strerror(picture_failed),
                  about_output(line.preview_name, picture_failed, PICTURE_ROLE));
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
    if (line.help || line.version)
        return print_to_standard_output(line.help ? HELP : VERSION_TEXT);
    if (!line.usage_error.empty())
        fail_exit(FAIL_USAGE, line.usage_error.c_str());
    return run(line);
}
