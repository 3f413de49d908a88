// zirk: converts a placement file into a command script (HELP below says
// how it is called).
//
// Run control: the console messages, then the run's four steps, each a
// function that returns its failure for fail to tell: the plan (the
// placement file opened, the outputs planned before anything is written),
// the conversion, the outputs' commit in order, and the report with its
// exit status. main makes the run's state and hands it to the steps that
// need it. The command line is read in command_line.cpp, and the messages
// that name a file are made in file_name_messages.cpp.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "block_writer.h"
#include "command_line.h"
#include "file_name_messages.h"
#include "file_pass.h"
#include "output_files.h"
#include "platform.h"
#include "preview.h"
#include "version.h"
#include "warnings.h"

namespace {

constexpr const char *BANNER = " ZIRK ver " ZIRK_VERSION "  " ZIRK_NOTICE;
constexpr const char *USAGE = " Usage : ZIRK  FileName(.ins) <output.cmd>";
constexpr const char *HELP =
    "Usage: zirk [OPTION]... placement.ins [output.cmd]\n"
    "Converts the placement file placement.ins into a command script: output.cmd\n"
    "when it is given, else zirk.cmd in the current folder. Options may stand\n"
    "anywhere before \"--\", after which every argument is a name; a long option\n"
    "may be shortened (--stri) and take its value after \"=\" (--preview=x.svg).\n"
    "\n"
    "      --strict                fail on any warning, and write no script\n"
    "      --preview picture.svg   also draw what the script places, as a picture\n"
    "  -q, --quiet                 print no banner and no completion line\n"
    "      --help                  print this help and exit\n"
    "      --version               print the version and exit\n"
    "      --                      end the options\n"
    "\n"
    "Exit status:\n"
    "  0  the script is complete\n"
    "  1  the placement file could not be opened or read, no name was given, or\n"
    "     the command line could not be used\n"
    "  2  the script could not be opened or written, an output was refused, zirk\n"
    "     ran out of memory, or --help or --version could not write standard output\n"
    "  3  --strict, and the placement file or the command line gave warnings\n"
    "  4  the picture could not be written; the script is complete\n"
    "\n"
    "See zirk(1). Report bugs to " ZIRK_BUG_ADDRESS ".\n";
constexpr const char *VERSION_TEXT =
    "zirk " ZIRK_FULL_VERSION "\n"
    "Copyright (C) 2026 the zirk developers\n"
    "ISC licence: free to use, copy, modify and distribute, with no warranty.\n";
constexpr const char *DONE = " Done ..  Output: %s \n";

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
constexpr failure FAIL_STRICT_COMMAND_LINE{"Command line gave a warning \n", 3};
constexpr failure FAIL_STRICT_BOTH{"Command line and placement file gave warnings \n", 3};
constexpr failure FAIL_PREVIEW{"Can't write preview file \n", 4};
constexpr failure FAIL_PREVIEW_OPEN{"Can't open preview file \n", 2};
constexpr failure FAIL_OUT_OF_MEMORY{"Out of memory \n", 2};
constexpr failure FAIL_STANDARD_OUTPUT{"Can't write standard output \n", 2};

constexpr const char *NO_INPUT_NAME = "no placement file given (see zirk --help)";
constexpr const char *STRICT_REASON = ", and --strict fails the run for any";
constexpr const char *COMMAND_LINE_STRICT_REASON = "names are left out, and --strict fails the run for any warning";
constexpr const char *STRICT_KEEPS_SCRIPT = "; the previous script is kept";
constexpr const char *STRICT_WRITES_NO_SCRIPT = "; no script is written";
constexpr const char *OUTPUT_IS_INPUT = "it is the placement file itself, which would be destroyed";
constexpr const char *PICTURE_IS_SCRIPT = "it is the script itself, which would be replaced";

constexpr std::size_t IN_BLOCK_SIZE = 512 * 1024;

// The blocks the pass reads the placement file into and gathers the
// script in: 640 KB, kept out of the stack, of which Windows gives the
// main thread 1 MB.
struct run_blocks {
    char in[IN_BLOCK_SIZE + LINE_READ_AHEAD];
    char out[SCRIPT_BLOCK_SIZE];
};

// One run's state: where its console messages go, the placement file, the
// outputs while they are written, and the blocks of the pass. What the
// signal handler removes is not here: opening an output notes its new
// file in the platform's slots (note_new_file).
struct run_context {
    run_blocks &blocks;
    // Where the banner and the completion line go: standard output, unless
    // an output is that very file, which they would corrupt.
    FILE *console = stdout;
    int in_fd = -1;
    output_file script = {}, picture = {};
};

void report(const failure &kind, const char *reason, const std::string &file_line = {})
{
    std::fprintf(stderr, "%s: %s\n", kind.text, reason);
    if (!file_line.empty())
        std::fprintf(stderr, "zirk: %s\n", file_line.c_str());
}

// A failure as a step of the run found it: its kind, its reason, and the
// line that names its file.
struct run_failure {
    failure kind;
    std::string reason;
    std::string file_line = {};
};
using step_outcome = std::optional<run_failure>;

// Tells the failure and ends the run: outputs not yet complete are
// discarded, so that the previous files stay as they were. Returns the
// exit status.
int fail(run_context &state, const run_failure &failed)
{
    report(failed.kind, failed.reason.c_str(), failed.file_line);
    discard_output(state.script);
    discard_output(state.picture);
    if (state.in_fd >= 0)
        close_file(state.in_fd);
    state.in_fd = -1;
    return failed.kind.status;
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

// Whether the file name leads to is that of the standard stream fd, and
// of which type.
bool is_standard_stream(const char *name, int fd, file_type &type)
{
    file_facts named, standard;
    if (!name || facts_of_name(name, named) != 0 || facts_of_open_file(fd, standard) != 0)
        return false;
    type = named.type;
    return named.type != file_type::directory && named.id == standard.id;
}

bool is_standard_output(const char *name)
{
    file_type type{};
    return is_standard_stream(name, 1, type);
}

// Whether standard error is the regular file name leads to, whose
// previous text a failure keeps; a terminal or a pipe has none.
bool is_standard_error_file(const char *name)
{
    file_type type{};
    return is_standard_stream(name, 2, type) && type == file_type::regular;
}

void print_console(FILE *console, const char *text)
{
    std::fputs(text, console);
    std::fputc('\n', console);
    std::fflush(console);  // before any warning, so that a shared log reads in order
}

// The pass's source and sink: the run's placement file and its script.
long read_input(void *state, char *buf, std::size_t size)
{
    return read_some(static_cast<run_context *>(state)->in_fd, buf, size);
}

bool write_script(void *state, const char *buf, std::size_t size)
{
    return write_output(static_cast<run_context *>(state)->script, buf, size);
}

void print_warning(void *, std::string_view line)
{
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

// What the run does, found out before anything is written: the placement
// file, open, and the outputs' plans.
struct run_plan {
    file_facts input;
    output_plan script, picture;
    output_error picture_error;  // a picture that cannot be planned, told once the script is complete
};

// Opens the placement file; its facts tell the outputs from it.
step_outcome open_placement_file(const command_line &line, int &in_fd, file_facts &facts)
{
    const char *name = line.in_name;
    if (!name)
        return run_failure{FAIL_INPUT_OPEN, NO_INPUT_NAME};
    in_fd = open_input(name);
    if (in_fd < 0) {
        const int error = errno;
        // Windows refuses to open a folder with a reason of its own.
        const bool folder = facts_of_name(name, facts) == 0 && facts.type == file_type::directory;
        return run_failure{FAIL_INPUT_OPEN, std::strerror(folder ? EISDIR : error),
                           about_input(name, !line.in_name_after_end)};
    }
    if (int error = facts_of_open_file(in_fd, facts))
        return run_failure{FAIL_INPUT_OPEN, std::strerror(error), about(name, INPUT_ROLE)};
    if (facts.type == file_type::directory)
        return run_failure{FAIL_INPUT_OPEN, std::strerror(EISDIR), about(name, INPUT_ROLE)};
    return {};
}

// The failure of an output that cannot be planned: why, and the line that
// names it.
run_failure plan_failure(const failure &kind, const command_line &line, const char *name, const output_error &error,
                         const char *role)
{
    if (error.refusal == output_refusal::placement_file)
        return {kind, reason_text(error), placement_file_hint(line.in_name, name, role)};
    return {kind, reason_text(error), about_output(name, error.system, role)};
}

// Plans the run: the placement file opened, every output planned and
// checked against it and the others before anything is written.
step_outcome plan_run(const command_line &line, run_context &state, run_plan &plan)
{
    if (step_outcome failed = open_placement_file(line, state.in_fd, plan.input))
        return failed;
    const output_error script_error = plan_output(line.out_name, plan.script);
    if (script_error &&
        !(script_error.refusal == output_refusal::placement_file && output_is(plan.script, plan.input)))
        return plan_failure(FAIL_OUTPUT_OPEN, line, line.out_name, script_error, SCRIPT_ROLE);
    if (output_is(plan.script, plan.input))
        return run_failure{FAIL_OUTPUT_OPEN, OUTPUT_IS_INPUT, about(line.out_name, SCRIPT_ROLE)};
    // A picture that cannot be planned (its folder missing) costs the
    // script nothing and is told once the script is complete; one that
    // would replace the placement file, the script, or a file that must be
    // kept is refused at once, before anything is written.
    if (!line.preview_name)
        return {};
    plan.picture_error = plan_output(line.preview_name, plan.picture);
    const bool planned = !plan.picture_error || plan.picture_error.refusal == output_refusal::placement_file;
    if (planned && output_is(plan.picture, plan.input))
        return run_failure{FAIL_PREVIEW_OPEN, OUTPUT_IS_INPUT, about(line.preview_name, PICTURE_ROLE)};
    if (planned && same_output(plan.picture, plan.script))
        return run_failure{FAIL_PREVIEW_OPEN, PICTURE_IS_SCRIPT, about(line.preview_name, PICTURE_ROLE)};
    if (plan.picture_error.refusal == output_refusal::placement_file)
        return plan_failure(FAIL_PREVIEW_OPEN, line, line.preview_name, plan.picture_error, PICTURE_ROLE);
    return {};
}

// Converts the placement file into the new script, the log and the
// picture told what the pass sees. A regular file is read on past its end
// marker, for the records there.
step_outcome convert(const command_line &line, run_context &state, const run_plan &plan, warning_log &log,
                     preview *drawing)
{
    output_file &script = state.script;
    if (open_output(plan.script, 0, script))
        return run_failure{FAIL_OUTPUT_OPEN, reason_text(script.error), about_fault(line.out_name, script, SCRIPT_ROLE)};
    line_reader in({.read = read_input, .source = &state, .block = state.blocks.in, .block_size = IN_BLOCK_SIZE,
                    .reads = plan.input.type == file_type::regular ? input_reads::to_its_end : input_reads::to_end_marker});
    script_writer out{.write = write_script, .sink = &state, .block = state.blocks.out, .block_size = sizeof state.blocks.out};
    // A large script's blocks are written on a thread of its own, which
    // starts with the signals held but the crash signals.
    const std::uint64_t input_size = plan.input.type == file_type::regular ? plan.input.size : 0;
    block_writer script_blocks(out, {.threaded_from = writer_thread_from(input_size), .signals = SIDE_THREAD_SIGNALS});
    convert_file({.reader = in, .writer = out, .log = &log, .picture = drawing});
    // The writer thread ended before any failure path touches the script.
    const bool script_written = script_blocks.finish();
    if (in.read_failed())
        return run_failure{FAIL_INPUT_READ, std::strerror(in.read_failure()), about(line.in_name, INPUT_ROLE)};
    if (!script_written) {
        // A failure the writer thread saw is the first one of the script.
        if (!script.error)
            script.error = system_error(out.write_error);
        return run_failure{FAIL_OUTPUT_WRITE, reason_text(script.error), about_fault(line.out_name, script, SCRIPT_ROLE)};
    }
    return {};
}

// Draws the picture and writes it whole under its planned name, unless
// planning it failed. Returns no failure, or why.
output_error write_picture(const run_plan &plan, const preview &drawing, const char *in_name, output_file &picture)
{
    if (plan.picture_error)
        return plan.picture_error;
    const std::string svg = preview_svg(drawing, in_name);
    if (open_output(plan.picture, 1, picture))
        return picture.error;
    if (!write_output(picture, svg.data(), svg.size())) {
        discard_output(picture);
        return picture.error;
    }
    return commit_output(picture);
}

// What the conversion found and what became of the outputs, for the report.
struct run_outcome {
    unsigned long warnings = 0;
    bool strict_failure = false;  // --strict, and warnings: no script written
    output_error picture_failed;
};

// Commits the outputs: the script put in place, unless --strict fails the
// run for warnings, then the picture, which shows the warnings, drawn
// either way.
step_outcome commit(const command_line &line, run_context &state, const run_plan &plan,
                    const std::string &command_line_warned, const warning_log &log, const preview *drawing,
                    run_outcome &outcome)
{
    output_file &script = state.script;
    outcome.warnings = warnings_found(log);
    outcome.strict_failure = line.strict && (outcome.warnings != 0 || !command_line_warned.empty());
    if (outcome.strict_failure)
        discard_output(script);
    else if (commit_output(script)) {
        if (!script.stale_backup.empty())
            std::fprintf(stderr, "zirk: %s\n", about_stale_backup(line.out_name, script, SCRIPT_ROLE).c_str());
        return run_failure{FAIL_OUTPUT_WRITE, reason_text(script.error), about_fault(line.out_name, script, SCRIPT_ROLE)};
    }
    if (!script.stale_backup.empty())
        std::fprintf(stderr, "zirk: %s\n", about_stale_backup(line.out_name, script, SCRIPT_ROLE).c_str());
    // A backup left after a whole copy stops the next run until removed.
    if (!script.backup_not_removed.empty())
        std::fprintf(stderr, "zirk: %s\n", about_backup_not_removed(line.out_name, script, SCRIPT_ROLE).c_str());
    if (drawing)
        outcome.picture_failed = write_picture(plan, *drawing, line.in_name, state.picture);
    if (drawing && !state.picture.stale_backup.empty())
        std::fprintf(stderr, "zirk: %s\n", about_stale_backup(line.preview_name, state.picture, PICTURE_ROLE).c_str());
    if (drawing && !state.picture.backup_not_removed.empty())
        std::fprintf(stderr, "zirk: %s\n",
                     about_backup_not_removed(line.preview_name, state.picture, PICTURE_ROLE).c_str());
    return {};
}

// Tells what the run did: the completion line, a picture that could not
// be written, a --strict failure. Returns the exit status.
int report_run(const command_line &line, run_context &state, const run_plan &plan,
               const std::string &command_line_warned, const run_outcome &outcome)
{
    if (!outcome.strict_failure && !line.quiet) {
        std::fprintf(state.console, DONE, shown_name(line.out_name).c_str());  // the script is complete, whatever became of the picture
        std::fflush(state.console);
    }
    if (outcome.picture_failed) {
        // A picture that could not be planned was never opened.
        const std::string file_line =
            plan.picture_error ? about_output(line.preview_name, plan.picture_error.system, PICTURE_ROLE)
                               : about_fault(line.preview_name, state.picture, PICTURE_ROLE);
        report(FAIL_PREVIEW, reason_text(outcome.picture_failed), file_line);
    }
    if (outcome.strict_failure) {
        // What became of the script's name: a file there is kept, none is
        // made; a device or stream was written as the pass went, so nothing
        // is said of it.
        const bool streamed = plan.script.way == output_way::in_place || plan.script.way == output_way::stream;
        const std::string kept = streamed ? "" : plan.script.exists ? STRICT_KEEPS_SCRIPT : STRICT_WRITES_NO_SCRIPT;
        const unsigned long found = outcome.warnings;
        if (found == 0)
            return fail(state, {FAIL_STRICT_COMMAND_LINE, COMMAND_LINE_STRICT_REASON + kept});
        if (!command_line_warned.empty())
            return fail(state, {FAIL_STRICT_BOTH, "1 on the command line and " + std::to_string(found) +
                                                    " in the placement file" + STRICT_REASON + kept});
        return fail(state, {FAIL_STRICT, warnings_count(found).append(STRICT_REASON).append(kept)});
    }
    close_file(state.in_fd);
    state.in_fd = -1;
    return outcome.picture_failed ? FAIL_PREVIEW.status : 0;
}

// One conversion: planned, converted, committed and reported, each step's
// failure told by fail; returns the status.
int run(const command_line &line, run_context &state)
{
    const bool output_is_standard_output = is_standard_output(line.out_name) || is_standard_output(line.preview_name);
    if (output_is_standard_output)
        state.console = stderr;
    // Standard error that is an output gets nothing, so that no message
    // lands in the previous file: they go to standard output, or nowhere
    // when that is an output too.
    if (is_standard_error_file(line.out_name) || is_standard_error_file(line.preview_name))
        redirect_standard_stream(output_is_standard_output ? -1 : 1, 2);
    if (!line.quiet)
        print_console(state.console, BANNER);
    if (!line.in_name)
        print_console(state.console, USAGE);
    // Told at once, as the command line's own, apart from the placement
    // file's warnings.
    const std::string command_line_warned = command_line_warning(line);
    if (!command_line_warned.empty())
        std::fprintf(stderr, "zirk: warning: %s\n", command_line_warned.c_str());

    run_plan plan;
    if (step_outcome failed = plan_run(line, state, plan))
        return fail(state, *failed);
    const std::string shown_input = shown_name(line.in_name);  // the log holds it by view
    warning_log log(shown_input, print_warning);
    const std::unique_ptr<preview> drawing = line.preview_name ? std::make_unique<preview>() : nullptr;
    if (step_outcome failed = convert(line, state, plan, log, drawing.get()))
        return fail(state, *failed);
    run_outcome outcome;
    if (step_outcome failed = commit(line, state, plan, command_line_warned, log, drawing.get(), outcome))
        return fail(state, *failed);
    return report_run(line, state, plan, command_line_warned, outcome);
}

}  // namespace

int main(int argc, char **argv)
{
    open_missing_standard_streams();
    catch_signals();
    take_arguments(argc, argv);
    const command_line line = parse_arguments(argc, argv);
#ifdef _WIN32
    // "/?" asks cmd.exe's commands for their help, and no Windows file
    // name holds "?".
    if (argc == 2 && std::string_view(argv[1]) == "/?")
        return print_to_standard_output(HELP);
#endif
    if (line.help || line.version)
        return print_to_standard_output(line.help ? HELP : VERSION_TEXT);
    // Zeroed when the program is loaded: no constructor, and no room taken
    // on the stack.
    static run_blocks blocks;
    run_context state{.blocks = blocks};
    if (!line.usage_error.empty())
        return fail(state, {FAIL_USAGE, line.usage_error});
    // The one exception zirk may meet: the outputs not yet complete are
    // discarded, the previous files kept.
    try {
        return run(line, state);
    } catch (const std::bad_alloc &) {
        return fail(state, {FAIL_OUT_OF_MEMORY, std::strerror(ENOMEM)});
    }
}
