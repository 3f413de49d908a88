// The built zirk run as a user would: the command line, the console
// messages and exit statuses, and the conversion cases through the
// program, each case in a folder of its own.

#include "cli_fixture.h"
#include "conversion_cases.h"
#include "memory_pass.h"
#include "warnings.h"

namespace {

using namespace cli;

// One run of the program and what is compared after it. The rows in cli_cases fill the members by
// position, so a member added in the middle shifts the values of the rows. out, err and status are
// compared exactly, and files_after names the whole folder, so a file that a run leaves alone has
// to be listed too.
struct cli_case {
    // Becomes the test's name through case_name, so two rows may not give the same one: GoogleTest
    // refuses duplicate names within a suite.
    const char *what;
    // Set for rows that need a POSIX system's devices, folders or file names, such as /dev/full,
    // /sys or a name with a line break; a Windows build skips them.
    bool posix_only;
    std::vector<std::string> args;
    std::string out, err;
    int status;
    std::map<std::string, std::string> files_after;  // board.ins and zirk.cmd are there before
};

// 204 bytes in all, below the 255 that common file systems allow for one name. This and the
// strings below are built at start-up, and cli_cases copies them, so they must stay defined above
// it: objects of one source file are initialised in the order they are written.
const std::string long_name = std::string(200, 'n') + ".cmd";

// The files before the run, as a run that fails leaves them.
const std::map<std::string, std::string> untouched = {{"board.ins", board}, {"zirk.cmd", old_script}};
// A failure starts with a fixed line, and its reason follows on the next line after a colon. The
// rows add a third line of their own, "zirk: ", the name in quotes and what is known of it.
const std::string no_such_input = "Can't open input file \n: No such file or directory\n";
// Complete as it stands: with no name given there is no "zirk: " line to add. It shares its first
// line and status 1 with an input that can't be opened.
const std::string no_name_given = "Can't open input file \n: no placement file given (see zirk --help)\n";
// Ends in a colon and a blank, so a row's own text goes on in the same line. The rows built on it
// expect an empty standard output and status 1: the command line is refused before the banner is
// printed.
const std::string cannot_use = "Can't use the command line \n: ";
// Carries the line break that ends the message, so it has to be the last piece of a row's text.
const std::string given_after_end = " (a name that begins with \"-\" is given after \"--\")\n";
// Begins with the colon because the row puts the quoted argument right before it: cannot_use, then
// "-x" in quotes, then this, reads as ": "-x": no such option; ...".
const std::string no_such_option = ": no such option; zirk's options are --strict, --preview FILE, -q (--quiet), "
                                   "--help and --version (a name that begins with \"-\" is given after \"--\")\n";
// HelpAndVersionOpenNoFile spells the same text out again, so a new version number has to be
// changed in both places.
const std::string version_text = "zirk 1.3.0\nCopyright (C) 2026 the zirk developers\n"
                                 "ISC licence: free to use, copy, modify and distribute, with no warranty.\n";

// Status 1 stands for the command line or the placement file, 2 for the script, 3 for --strict and
// 4 for the picture. Rows with 1, 2 or 3 expect the folder untouched; with 4 the script is still
// written. Where an argument stands matters: "--strikt" in first place is tried as a file, so the
// banner is out before the failure and its hint, while after board.ins it is refused as an option
// with no banner.
const cli_case cli_cases[] = {
    {"no argument", false, {}, banner + usage, no_name_given, 1, untouched},
    {"one argument", false, {"board.ins"}, banner + " Done ..  Output: zirk.cmd \n", "", 0,
     {{"board.ins", board}, {"zirk.cmd", board_script}}},
    {"two arguments", false, {"board.ins", "out.cmd"}, banner + " Done ..  Output: out.cmd \n", "", 0,
     {{"board.ins", board}, {"zirk.cmd", old_script}, {"out.cmd", board_script}}},
    {"three arguments", false, {"board.ins", "out.cmd", "more"}, banner + " Done ..  Output: zirk.cmd \n",
     "zirk: warning: \"out.cmd\" and \"more\" are left out: with more than two names the script goes to "
     "zirk.cmd\n",
     0, {{"board.ins", board}, {"zirk.cmd", board_script}}},
    {"three arguments and strict", false, {"board.ins", "out.cmd", "a b", "--strict"}, banner,
     "zirk: warning: \"out.cmd\" and \"a b\" are left out: with more than two names the script goes to "
     "zirk.cmd\nCommand line gave a warning \n: names are left out, and --strict fails the run for any warning; "
     "the previous script is kept\n",
     3, untouched},
    {"names after two dashes beginning with a dash are left out", false, {"board.ins", "--", "-x", "-y"},
     banner + " Done ..  Output: zirk.cmd \n",
     "zirk: warning: \"-x\" and \"-y\" are left out: with more than two names the script goes to zirk.cmd\n", 0,
     {{"board.ins", board}, {"zirk.cmd", board_script}}},
    {"a long output name", false, {"board.ins", long_name}, banner + " Done ..  Output: " + long_name + " \n", "", 0,
     {{"board.ins", board}, {"zirk.cmd", old_script}, {long_name, board_script}}},
    {"a missing input", false, {"none.ins"}, banner,
     no_such_input + "zirk: \"none.ins\": the placement file\n", 1,
     untouched},
    {"a missing input without its extension", false, {"board", "out.cmd"}, banner,
     no_such_input + "zirk: \"board\": no such file; no extension is added: did you mean \"board.ins\"?\n",
     1, untouched},
    {"an input in a missing folder", false, {"none/board.ins"}, banner,
     no_such_input + "zirk: \"none/board.ins\": the folder \"none\" does not exist\n",
     1, untouched},
    {"an input that is a folder", false, {".", "out.cmd"}, banner,
     "Can't open input file \n: Is a directory\nzirk: \".\": the placement file\n", 1,
     untouched},
    {"an input name with control bytes", true, {"a\x1b[2J\n\xc2\x9b\xc3\xbc.ins"}, banner,
     no_such_input + "zirk: \"a\\x1b[2J\\x0a\\xc2\\x9b\xc3\xbc.ins\": the placement file\n", 1,
     untouched},
    // A failure names a file as the warnings do: as typed, in quotes.
    {"an input name with backslashes and quotes", true, {"Job 1\\in \"a\".ins"}, banner,
     no_such_input + "zirk: \"Job 1\\in \"a\".ins\": the placement file\n", 1, untouched},
    {"an output in a missing folder with a backslash", true, {"board.ins", "Job 1\\out/x.cmd"}, banner,
     "Can't open output file \n: No such file or directory\n"
     "zirk: \"Job 1\\out/x.cmd\": the folder \"Job 1\\out\" does not exist\n",
     2, untouched},
    {"an output name with control bytes", true, {"board.ins", "o\x1b[2J\n.cmd"},
     banner + " Done ..  Output: \"o\\x1b[2J\\x0a.cmd\" \n", "", 0,
     {{"board.ins", board}, {"zirk.cmd", old_script}, {"o\x1b[2J\n.cmd", board_script}}},
    {"a picture and a script that are one device", true, {"--preview", "/dev/null", "board.ins", "/dev/null"},
     banner + " Done ..  Output: /dev/null \n", "", 0, untouched},
    {"an output in a missing folder", false, {"board.ins", "none/out.cmd"}, banner,
     "Can't open output file \n: No such file or directory\n"
     "zirk: \"none/out.cmd\": the folder \"none\" does not exist\n",
     2, untouched},
    {"an output that is a folder", false, {"board.ins", "."}, banner,
     "Can't open output file \n: Is a directory\nzirk: \".\": the script\n", 2,
     untouched},
    {"the output is the input", false, {"board.ins", "board.ins"}, banner,
     "Can't open output file \n: it is the placement file itself, which would be destroyed\n"
     "zirk: \"board.ins\": the script\n",
     2, untouched},
    {"the output is the input by another path", false, {"board.ins", "../work/./board.ins"}, banner,
     "Can't open output file \n: it is the placement file itself, which would be destroyed\n"
     "zirk: \"../work/./board.ins\": the script\n",
     2, untouched},
    {"a placement file named zirk.cmd given alone", false, {"zirk.cmd"}, banner,
     "Can't open output file \n: it is the placement file itself, which would be destroyed\n"
     "zirk: \"zirk.cmd\": the script\n",
     2, untouched},
    {"an output the system refuses to create", true, {"board.ins", "/sys/zirk.cmd"}, banner,
     "Can't open output file \n: Permission denied\n"
     "zirk: \"/sys/zirk.cmd\": no new file may be made in the folder \"/sys\"\n",
     2, untouched},
    {"a picture the system refuses to create", true, {"--preview", "/sys/x.svg", "board.ins"},
     banner + " Done ..  Output: zirk.cmd \n",
     "Can't write preview file \n: Permission denied\n"
     "zirk: \"/sys/x.svg\": no new file may be made in the folder \"/sys\"\n",
     4, {{"board.ins", board}, {"zirk.cmd", board_script}}},
    {"strict and no warning", false, {"--strict", "board.ins", "out.cmd"}, banner + " Done ..  Output: out.cmd \n",
     "", 0, {{"board.ins", board}, {"zirk.cmd", old_script}, {"out.cmd", board_script}}},
    {"two dashes end the options", false, {"--strict", "--", "board.ins"}, banner + " Done ..  Output: zirk.cmd \n",
     "", 0, {{"board.ins", board}, {"zirk.cmd", board_script}}},
    {"options after the names", false, {"board.ins", "out.cmd", "--strict", "-q"}, "", "", 0,
     {{"board.ins", board}, {"zirk.cmd", old_script}, {"out.cmd", board_script}}},
    {"options between the names", false, {"board.ins", "--quiet", "out.cmd"}, "", "", 0,
     {{"board.ins", board}, {"zirk.cmd", old_script}, {"out.cmd", board_script}}},
    {"after two dashes every argument is a name", false, {"--", "board.ins", "--strict"},
     banner + " Done ..  Output: --strict \n", "", 0,
     {{"board.ins", board}, {"zirk.cmd", old_script}, {"--strict", board_script}}},
    {"quiet and no name", false, {"-q"}, usage, no_name_given, 1, untouched},
    {"quiet and a failure", false, {"board.ins", "-q", "none/out.cmd"}, "",
     "Can't open output file \n: No such file or directory\n"
     "zirk: \"none/out.cmd\": the folder \"none\" does not exist\n",
     2, untouched},
    {"an argument that is no option and no file", false, {"--nope", "out.cmd"}, "",
     cannot_use + "\"--nope\"" + no_such_option, 1, untouched},
    {"an unknown option first", false, {"-x", "board.ins"}, "", cannot_use + "\"-x\"" + no_such_option, 1, untouched},
    {"an unknown short option with the quiet one first", false, {"-qs", "board.ins"}, "",
     cannot_use + "\"-qs\"" + no_such_option, 1, untouched},
    {"an option of other programs for the script, first", false, {"-o", "out.cmd", "board.ins"}, "",
     cannot_use + "\"-o\" is no option of zirk: the script's name follows the placement file's, as in "
                  "zirk board.ins out.cmd\n",
     1, untouched},
    {"a lone dash for standard input", false, {"-", "out.cmd"}, banner,
     no_such_input + "zirk: \"-\": no such file: zirk reads a named file, not standard input; to convert "
                     "standard input, name it /dev/stdin (zirk /dev/stdin out.cmd)\n",
     1, untouched},
    {"an option in other letter case", false, {"--Help"}, banner,
     no_such_input + "zirk: \"--Help\": no such file; did you mean --help?\n", 1,
     untouched},
    {"an option a letter wrong", false, {"--strikt", "board.ins"}, banner,
     no_such_input + "zirk: \"--strikt\": no such file; did you mean --strict?\n",
     1, untouched},
    {"an option with two letters swapped", false, {"--hlep"}, banner,
     no_such_input + "zirk: \"--hlep\": no such file; did you mean --help?\n", 1, untouched},
    {"an option with its last two letters swapped", false, {"--hepl", "board.ins"}, banner,
     no_such_input + "zirk: \"--hepl\": no such file; did you mean --help?\n", 1, untouched},
    {"the short option in upper case", false, {"-Q", "board.ins"}, banner,
     no_such_input + "zirk: \"-Q\": no such file; did you mean -q?\n", 1, untouched},
    {"the short option with two dashes", false, {"--q", "board.ins"}, banner,
     no_such_input + "zirk: \"--q\": no such file; did you mean -q?\n", 1, untouched},
    {"no option is meant after two dashes", false, {"--", "--hlep", "out.cmd"}, banner,
     no_such_input + "zirk: \"--hlep\": the placement file\n", 1, untouched},
    {"nothing is said of options after two dashes", false, {"--", "--nope"}, banner,
     no_such_input + "zirk: \"--nope\": the placement file\n", 1, untouched},
    {"long options shortened", true, {"--stri", "--prev", "/dev/null", "board.ins", "--qu", "out.cmd"}, "", "", 0,
     {{"board.ins", board}, {"zirk.cmd", old_script}, {"out.cmd", board_script}}},
    {"the version shortened", false, {"--vers", "board.ins"}, version_text, "", 0, untouched},
    {"the short option given twice in one", false, {"-qq", "board.ins"}, "", "", 0,
     {{"board.ins", board}, {"zirk.cmd", board_script}}},
    {"an option with a value it takes none of", false, {"--strict=yes", "board.ins"}, "",
     cannot_use + "\"--strict=yes\": --strict takes no value (see zirk --help)\n", 1, untouched},
    {"a shortened option with a value it takes none of", false, {"board.ins", "--qui=1"}, "",
     cannot_use + "\"--qui=1\": --quiet takes no value (see zirk --help)\n", 1, untouched},
    {"an option's first letter", false, {"-h"}, banner,
     no_such_input + "zirk: \"-h\": no such file; did you mean --help?\n", 1,
     untouched},
    {"the version's usual letter", false, {"-V"}, banner,
     no_such_input + "zirk: \"-V\": no such file; did you mean --version?\n", 1,
     untouched},
    {"a question mark", true, {"-?"}, banner,
     no_such_input + "zirk: \"-?\": no such file; did you mean --help?\n", 1,
     untouched},
    {"a question mark after a slash", true, {"/?"}, banner,
     no_such_input + "zirk: \"/?\": no such file; did you mean --help?\n", 1,
     untouched},
    {"a preview at the end with no name", false, {"board.ins", "--preview"}, "",
     "Can't use the command line \n: --preview needs the picture's file name after it (see zirk --help)\n", 1,
     untouched},
    {"a preview with a backslash given twice", true, {"--preview", "a\\b.svg", "board.ins", "--preview", "c.svg"},
     "", "Can't use the command line \n: --preview is given twice, as \"a\\b.svg\" and as \"c.svg\": give it once\n",
     1, untouched},
    {"a preview given twice", false, {"--preview", "a.svg", "board.ins", "--preview", "b.svg"}, "",
     "Can't use the command line \n: --preview is given twice, as \"a.svg\" and as \"b.svg\": give it once\n", 1,
     untouched},
    {"a misspelt option where the script goes", false, {"board.ins", "--strikt"}, "",
     cannot_use + "\"--strikt\" is no option of zirk: did you mean --strict?" + given_after_end, 1, untouched},
    {"a misspelt option as a third name", false, {"board.ins", "out.cmd", "--preveiw", "x.svg"}, "",
     cannot_use + "\"--preveiw\" is no option of zirk: did you mean --preview?" + given_after_end, 1, untouched},
    {"an option of other programs for the script", false, {"-q", "board.ins", "-o", "out.cmd"}, "",
     cannot_use + "\"-o\" is no option of zirk: the script's name follows the placement file's, as in "
                  "zirk board.ins out.cmd\n",
     1, untouched},
    {"an option of other programs for the script, at the end", false, {"board.ins", "--output"}, "",
     cannot_use + "\"--output\" is no option of zirk: the script's name follows the placement file's, as in "
                  "zirk board.ins output.cmd\n",
     1, untouched},
    {"an unknown option after the placement file", false, {"board.ins", "-x"}, "",
     cannot_use + "\"-x\" is no option of zirk (see zirk --help; a name that begins with \"-\" is given after "
                  "\"--\")\n",
     1, untouched},
    {"a lone dash after the placement file", false, {"board.ins", "out.cmd", "-"}, "",
     cannot_use + "\"-\" is no option of zirk (see zirk --help; a name that begins with \"-\" is given after "
                  "\"--\")\n",
     1, untouched},
    {"an option joined to its value", true, {"board.ins", "--preview=/dev/null"},
     banner + " Done ..  Output: zirk.cmd \n", "", 0, {{"board.ins", board}, {"zirk.cmd", board_script}}},
    {"a shortened option joined to its value", true, {"board.ins", "--pre=/dev/null", "out.cmd"},
     banner + " Done ..  Output: out.cmd \n", "", 0,
     {{"board.ins", board}, {"zirk.cmd", old_script}, {"out.cmd", board_script}}},
    {"an option joined to no value", false, {"board.ins", "--preview="}, "",
     cannot_use + "--preview needs the picture's file name after it (see zirk --help)\n", 1, untouched},
    {"a misspelt option joined to its value", false, {"board.ins", "--prevew=x.svg"}, "",
     cannot_use + "\"--prevew=x.svg\" is no option of zirk: did you mean --preview?" + given_after_end, 1,
     untouched},
    {"a script named like an option after two dashes", false, {"board.ins", "--", "-h"},
     banner + " Done ..  Output: -h \n", "", 0, {{"board.ins", board}, {"zirk.cmd", old_script}, {"-h", board_script}}},
    {"an output on a full device", true, {"board.ins", "/dev/full"}, banner,
     "Can't write output file \n: No space left on device\nzirk: \"/dev/full\": the script\n", 2,
     untouched},
};

// Cli is already a GoogleTest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base class.
class CliCase : public Cli, public ::testing::WithParamInterface<cli_case> {};

// Runs one row against two prepared files and compares output, errors, status and folder. The
// checks are EXPECT, which go on after a failure, so one run of the test shows all that differs.
TEST_P(CliCase, MessagesStatusAndFiles)
{
    const cli_case &c = GetParam();
    // GTEST_SKIP returns from the test, so on Windows nothing has been written or run by then.
    if (c.posix_only && windows_build())
        GTEST_SKIP() << "a POSIX system's case";
    // Both files are there for all rows. The old text in zirk.cmd is what tells a script that was
    // kept from one written anew: with "out.cmd" given, zirk.cmd must still hold old_script.
    write_file(work("board.ins"), board);
    write_file(work("zirk.cmd"), old_script);
    run_result r = run(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    // Compares the whole folder, so a leftover or half-written file fails the row as much as a
    // wrong script does. What goes to a path outside the folder, such as /dev/null, is not seen
    // here.
    EXPECT_EQ(files(), listing(c.files_after));
}

// GoogleTest takes only letters, digits and underscores in a parameter's name, so the sentence in
// what can't be used as it is and goes through case_name.
INSTANTIATE_TEST_SUITE_P(Cli, CliCase, ::testing::ValuesIn(cli_cases),
                         [](const auto &row) { return conversion_cases::case_name(row.param.what); });

// board.ins is not in the folder here. Status 0 with no error for a command line that names it
// shows that --help, even between two names, is answered before any input is opened.
TEST_F(Cli, HelpAndVersionOpenNoFile)
{
    write_file(work("zirk.cmd"), old_script);
    run_result help = run({"board.ins", "--help", "out.cmd"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // The first and last lines are pinned exactly, and the text between them by the pieces below,
    // so the wording of a description can change without touching this test.
    EXPECT_TRUE(help.out.starts_with("Usage: zirk [OPTION]... placement.ins [output.cmd]\n")) << help.out;
    EXPECT_TRUE(help.out.ends_with("\n\nSee zirk(1). Report bugs to zirk-developers@users.noreply.github.com.\n"))
        << help.out;
    // The leading line break and blanks tie each piece to the start of a line and to its column. A
    // mention of "--strict" in the middle of a sentence would not satisfy the search.
    for (const char *text : {"\n      --strict ", "\n      --preview picture.svg ", "\n  -q, --quiet ",
                             "\n      --help ", "\n      --version ", "\n      -- ", "\nExit status:\n",
                             "\n  0  the script", "\n  1  the placement", "\n  2  the script", "\n  3  --strict",
                             "\n  4  the picture"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;

    run_result version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "zirk 1.3.0\nCopyright (C) 2026 the zirk developers\n"
                           "ISC licence: free to use, copy, modify and distribute, with no warranty.\n");
    // Neither run may create out.cmd or touch the old script.
    EXPECT_EQ(files(), listing({{"zirk.cmd", old_script}}));
}

// Standard output fails here in two ways, a full device and a pipe nobody reads. Both must end in
// status 2 with the system's reason, not in a success whose text was lost.
TEST_F(PosixCli, HelpAndVersionFailWhenStandardOutputCannotBeWritten)
{
    for (const char *option : {"--help", "--version"}) {
        // /dev/full opens normally and refuses the write. A text this short can wait in a stream's
        // buffer, so the error may show only when the buffer is flushed, and the status has to be
        // settled after that.
        run_result r = run({option}, {.stdout_to = "/dev/full"});
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_EQ(r.err, "Can't write standard output \n: No space left on device\n") << option;
        // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process.
        // The message and status 2 can come only from a program that outlives the signal and sees
        // the failed write.
        r = run({option}, {.closed_pipe_out = true});
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_EQ(r.err, "Can't write standard output \n: Broken pipe\n") << option;
    }
}

TEST_F(Cli, AskingForHelpTheWayOfOtherSystemsIsAnswered)
{
    // Windows refuses "?" in a name with a reason of its own. There "/?"
    // alone is the help, as for cmd.exe's own commands.
    for (const std::string arg : {"-?", "/?"}) {
        run_result r = run({arg});
        // Only "/?" on Windows leaves the loop's common path here; "-?" goes on to the checks
        // below on both systems.
        if (windows_build() && arg == "/?") {
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(r.out.starts_with("Usage: zirk [OPTION]... placement.ins [output.cmd]")) << r.out;
            EXPECT_EQ(r.err, "");
            continue;
        }
        EXPECT_EQ(r.status, 1) << arg;
        // Just the start and the end are compared, and the system's reason between them is left
        // open. That lets "-?" be tested on Windows too, where the row in cli_cases that compares
        // the full text is skipped.
        EXPECT_TRUE(r.err.starts_with("Can't open input file \n: ")) << r.err;
        EXPECT_TRUE(r.err.ends_with("\nzirk: \"" + arg + "\": no such file; did you mean --help?\n")) << r.err;
    }
}

// Tries a new script in a locked subfolder, then in the locked current folder, since the message
// names the two differently. The order of the steps matters: files and folders are made first,
// then the permissions are taken away, and they are given back at the end.
TEST_F(PosixCli, ANewScriptInAFolderThatMayNotBeWrittenIsToldSo)
{
    // As another user where the tests run as root, who may write anywhere.
    constexpr uid_t other_user = 4242;
    // Left as it is, the program runs as the user who runs the tests; a user is filled in only for
    // root.
    launch how;
    if (geteuid() == 0) {
        // The helper gives the reason why a run as that user is impossible, or an empty string if
        // it can be done. Without another user the test proves nothing under root, so it is
        // skipped.
        if (const std::string why = cannot_run_as(other_user); !why.empty())
            GTEST_SKIP() << why;
        // The other user has to pass through this folder to reach the work folder inside it, which
        // takes the execute permission for others.
        chmod(dir.c_str(), 0755);
        how.user = other_user;
    }
    write_file(work("board.ins"), board);
    // Makes the input readable for the other user whatever the umask is. Otherwise the run would
    // stop at the placement file with status 1 and never come to the script.
    chmod(work("board.ins").c_str(), 0644);
    fs::create_directory(work("locked"));
    // 0555 lets a user list and enter the folder but make nothing in it, so creating the script
    // gives "Permission denied" and not a missing folder.
    chmod(work("locked").c_str(), 0555);
    // Has to come after board.ins and locked are made: from here on an ordinary user can make
    // nothing in the work folder either.
    chmod(work("").c_str(), 0555);
    run_result r = run({"board.ins", "locked/new.cmd"}, how);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Can't open output file \n: Permission denied\n"
                     "zirk: \"locked/new.cmd\": no new file may be made in the folder \"locked\"\n");
    // A bare name has no folder part to quote, so the message speaks of "the current folder".
    r = run({"board.ins", "new.cmd"}, how);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Can't open output file \n: Permission denied\n"
                     "zirk: \"new.cmd\": no new file may be made in the current folder\n");
    // Removing board.ins and locked takes write permission on the folder that holds them, so it is
    // given back. locked can stay as it is, being empty. The checks above don't leave the test
    // when they fail, so this line is reached.
    chmod(work("").c_str(), 0755);
    folder_listing expected = listing({{"board.ins", board}});
    // The map given to listing holds files with their contents, so the folder's entry is added by
    // hand. The comparison also shows that no new.cmd was left behind.
    expected["locked"] = {.folder = true};
    EXPECT_EQ(files(), expected);
}

// Counterpart of the row "an option's first letter", where "-h" names no file and gets a hint.
// Here the file exists and is converted, and the script's content proves that it was really read.
TEST_F(Cli, ANameThatLooksLikeAnOptionIsAFileWhereThereIsOne)
{
    write_file(work("-h"), board);
    run_result r = run({"-h", "out.cmd"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(work("out.cmd")), board_script);
}

TEST_F(Cli, TheConsoleReadsInOrderAndQuietLeavesTheWarnings)
{
    write_file(work("w.ins"), "$SMD-TOP\nC1 12.7 3\n$END\n");
    // Both streams go into one, which makes their order visible. If the banner waited in a buffer
    // while the warnings went straight out, they would come before it and the comparison would
    // fail.
    run_result r = run({"w.ins", "a.cmd", "b.cmd"}, {.errors_to_output = true});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner +
                         "zirk: warning: \"a.cmd\" and \"b.cmd\" are left out: with more than two names the script "
                         "goes to zirk.cmd\n"
                         "w.ins:2:4: warning: X \"12.7\" is read as 12\n"
                         " Done ..  Output: zirk.cmd \n");

    // --quiet takes away the banner and the Done line, while the warning stays on standard error.
    r = run({"--quiet", "w.ins", "w.cmd"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "w.ins:2:4: warning: X \"12.7\" is read as 12\n");
    EXPECT_NE(read_file(work("w.cmd")).find("B1 12 3 "), std::string::npos);
}

// A name of valid UTF-8 without control bytes is shown as typed. A single other byte changes the
// form of the whole name: it is put in quotes and the byte written as \x and two hex digits.
TEST_F(Cli, NamesAreShownAsTypedButForControlBytesAndBytesThatAreNoUtf8)
{
    if (windows_build())
        GTEST_SKIP() << "a POSIX system's case: such names";
    // shown is the spelling expected in messages. A quote at its start also tells the code below
    // that the name is escaped, so a name that is shown as typed may not begin with a quote.
    struct shown_case {
        std::string name, shown;
    };
    // In the last row the name's own backslash is doubled because the name is escaped, so it can't
    // be mistaken for the start of an escape; in the first row it stays single. When adding a row,
    // note that a \x escape in C++ takes in all hex digits that follow, so the next character must
    // not be one.
    const shown_case cases[] = {
        {"a\\b \"c\".ins", "a\\b \"c\".ins"},           // a backslash and quotes: as typed
        {"pl\xc3\xa4ne.ins", "pl\xc3\xa4ne.ins"},              // UTF-8: as typed
        {"w\xff.ins", "\"w\\xff.ins\""},                    // no UTF-8: escaped
        {"w\xc3.ins", "\"w\\xc3.ins\""},                    // a character cut short: escaped
        {"w\\\x7f.ins", "\"w\\\\\\x7f.ins\""},          // a control byte: all escaped
    };
    for (const shown_case &c : cases) {
        write_file(work(c.name), "$SMD-TOP\nC1 12.7 3\n$END\n");
        // The script's name carries the same bytes, so the Done line is tested along with the
        // warning.
        const std::string script = c.name + ".cmd";
        const run_result r = run({c.name, script});
        EXPECT_EQ(r.status, 0) << c.shown;
        EXPECT_EQ(r.err, c.shown + ":2:4: warning: X \"12.7\" is read as 12\n");
        // In an escaped name ".cmd" belongs before the closing quote. For "w\xff.ins" in quotes
        // the last character is dropped and .cmd with a new quote added, which gives
        // "w\xff.ins.cmd" in quotes; a name shown as typed just gets .cmd at its end.
        const std::string shown_script =
            c.shown.starts_with('"') ? c.shown.substr(0, c.shown.size() - 1) + ".cmd\"" : c.shown + ".cmd";
        EXPECT_EQ(r.out, banner + " Done ..  Output: " + shown_script + " \n");
    }
}

TEST_F(Cli, WarningsShowAPlacementFileNameEscaped)
{
    if (windows_build())
        GTEST_SKIP() << "a POSIX system's case: such a name";
    const std::string name = "w\x1b[31m\nx.ins";
    write_file(work(name), "$SMD-TOP\nC1 12.7 3\n$END\n");
    run_result r = run({name, "w.cmd"});
    EXPECT_EQ(r.status, 0);
    // The line break in the name comes out as \x0a, so the warning stays on one line. The position
    // :2:4 follows the closing quote and is not part of the quoted name.
    EXPECT_EQ(r.err, "\"w\\x1b[31m\\x0ax.ins\":2:4: warning: X \"12.7\" is read as 12\n");
}

TEST_F(Cli, StrictFailsARunThatConvertsNotEveryRecord)
{
    // A misspelt first marker, a stray end marker in the bottom section:
    // records lost, each run told, and --strict fails.
    write_file(work("lost.ins"), "$SMD_TOP\nC1 1 2\nC2 3 4\n$SMD-BOTTOM\nC3 5 6\n$END\nC4 7 8\n$END\n");
    run_result r = run({"--strict", "lost.ins", "lost.cmd"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "lost.ins:1:1: warning: \"$SMD_TOP\" is no marker: the marker is \"$SMD-TOP\", upper case, at "
                     "the start of the line; the 2 records on lines 2-3 are not converted\n"
                     "lost.ins:6:1: warning: a line beginning with \"$END\" ends the conversion here: the record on "
                     "line 7 is not converted\n"
                     "lost.ins: note: 2 warnings (records after \"$END\": 1; lines that are markers but for letter "
                     "case, spelling or what stands before them: 1)\n"
                     "Placement file gave warnings \n: 2 warnings, and --strict fails the run for any; no script is "
                     "written\n");
    EXPECT_FALSE(fs::exists(work("lost.cmd")));
}

TEST_F(Cli, StrictFailsARunWithWarningsAndLeavesNoScript)
{
    write_file(work("w.ins"), "$SMD-TOP\nC1 12.7 3\nC2 5\n$END\n");
    run_result r = run({"--strict", "w.ins", "w.cmd"});
    EXPECT_EQ(r.status, 3);
    // The banner is out before the file is read; the missing Done line is what shows on standard
    // output that no script came of it.
    EXPECT_EQ(r.out, banner);
    // C2 has a name and one number, hence the warning about three fields. This one is placed at
    // column 1, the record's start, while the one for X points at the number itself.
    EXPECT_EQ(r.err, "w.ins:2:4: warning: X \"12.7\" is read as 12\n"
                     "w.ins:3:1: warning: record has fewer than three fields; no script line written\n"
                     "w.ins: note: 2 warnings (records with fewer than three fields: 1; coordinates read only up to "
                     "where their number ends: 1)\n"
                     "Placement file gave warnings \n: 2 warnings, and --strict fails the run for any; no script is "
                     "written\n");
    EXPECT_FALSE(fs::exists(work("w.cmd")));

    // Warnings of the command line and of the placement file: both are
    // named as the cause.
    r = run({"--strict", "w.ins", "a.cmd", "b.cmd"});
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(r.err.starts_with("zirk: warning: \"a.cmd\" and \"b.cmd\" are left out: ")) << r.err;
    EXPECT_TRUE(r.err.ends_with(")\nCommand line and placement file gave warnings \n"
                                ": 1 on the command line and 2 in the placement file, and --strict fails the run "
                                "for any; no script is written\n"))
        << r.err;
    // With three names the script would have gone to zirk.cmd, so that is the file that must be
    // missing.
    EXPECT_FALSE(fs::exists(work("zirk.cmd")));

    // Without --strict the same file converts, its warnings told.
    r = run({"w.ins", "w.cmd"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(read_file(work("w.cmd")).find("B1 12 3 "), std::string::npos);
}

// The warnings printed are limited to WARNINGS_SHOWN, but all are counted: a file exported in the
// wrong unit must not flood the console, and the total still has to be right.
TEST_F(Cli, ManyBadRecordsGiveFewLinesAndAnExactCount)
{
    std::string placement = "$SMD-TOP\n";
    for (int i = 0; i < 100000; ++i)
        placement += "C1 1.5 2.5\n";
    write_file(work("bad.ins"), placement + "$END\n");
    run_result r = run({"bad.ins"});
    EXPECT_EQ(r.status, 0);
    std::string err;
    for (unsigned long line = 2; line < 2 + WARNINGS_SHOWN; ++line)
        err += "bad.ins:" + std::to_string(line) + ":4: warning: X \"1.5\" and Y \"2.5\" are read as 1 and 2\n";
    // Expected because all coordinates here have a fraction. The single 12.7 beside a whole Y in
    // the other tests brings no such note.
    err += "bad.ins: note: most coordinates have a fraction: the file looks like millimetres or inches with "
           "decimals, and zirk reads whole numbers; export it in the unit the script expects (for example "
           "micrometres)\n";
    // The count is of records with a warning, 100000, not of the 200000 coordinates that were cut.
    err += "bad.ins: note: 100000 warnings (coordinates read only up to where their number ends: 100000, " +
           std::to_string(100000 - WARNINGS_SHOWN) + " not shown)\n";
    EXPECT_EQ(r.err, err);
}

TEST_F(Cli, APreviewIsDrawnBesideTheScript)
{
    write_file(work("board.ins"), board);
    run_result r = run({"--preview", "board.svg", "board.ins", "out.cmd"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + " Done ..  Output: out.cmd \n");
    EXPECT_EQ(read_file(work("out.cmd")), board_script);
    const std::string svg = read_file(work("board.svg"));
    EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 100);
    EXPECT_NE(svg.find("<title>C1 X 1000 Y 2000, line 2</title>"), std::string::npos);

    // A picture that cannot be written costs the script nothing.
    r = run({"--preview", "none/board.svg", "board.ins", "two.cmd"});
    // The picture has a status of its own, 4, so a caller can tell this run, whose script is
    // complete, from one that failed with 2.
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, banner + " Done ..  Output: two.cmd \n");
    EXPECT_EQ(r.err, "Can't write preview file \n: No such file or directory\n"
                     "zirk: \"none/board.svg\": the folder \"none\" does not exist\n");
    EXPECT_EQ(read_file(work("two.cmd")), board_script);

    // The same picture named twice is one.
    r = run({"--preview", "again.svg", "board.ins", "three.cmd", "--preview", "again.svg"});
    EXPECT_EQ(r.status, 0);
    // Equal to the first picture although the script and the picture have other names, so the
    // drawing may depend on neither. Two different names are refused, as the row "a preview given
    // twice" shows.
    EXPECT_EQ(read_file(work("again.svg")), svg);

    // Joined to its name by "=", and shortened, it is the same option.
    r = run({"--prev=joined.svg", "board.ins", "four.cmd"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(work("joined.svg")), svg);
}

TEST_F(Cli, StrictStillDrawsThePicture)
{
    write_file(work("w.ins"), "$SMD-TOP\nC1 12.7 3\n$END\n");
    run_result r = run({"--strict", "--preview", "w.svg", "w.ins", "w.cmd"});
    EXPECT_EQ(r.status, 3);
    EXPECT_FALSE(fs::exists(work("w.cmd")));
    // --strict holds back the script but not the picture, which is where the user can look for the
    // cause. The quotes around 12.7 appear as &quot; because the SVG is XML.
    EXPECT_NE(read_file(work("w.svg")).find("X &quot;12.7&quot; is read as 12"), std::string::npos);
}

// Comparing names would not find these: a symbolic link leads to the input under another name, and
// a hard link is a second name for the same file. The program has to recognise the file itself.
TEST_F(Cli, LinksToTheInputAreRefused)
{
    write_file(work("board.ins"), board);
    // The target of a symbolic link is read relative to the folder the link is in, so the bare
    // name points to the board.ins beside it.
    fs::create_symlink("board.ins", work("soft.cmd"));
    fs::create_hard_link(work("board.ins"), work("hard.cmd"));
    for (const char *link : {"soft.cmd", "hard.cmd"}) {
        run_result r = run({"board.ins", link});
        EXPECT_EQ(r.status, 2) << link;
        EXPECT_EQ(r.err, "Can't open output file \n: it is the placement file itself, which would be destroyed\n"
                         "zirk: \"" + std::string(link) + "\": the script\n");
        // Refusing is not enough if the file was opened for writing first, as that can empty it;
        // hence the input's content is checked after both runs.
        EXPECT_EQ(read_file(work("board.ins")), board) << link;
    }
}

TEST_F(Cli, WarningsNameTheFileAndLine)
{
    fs::create_directory(work("sub"));
    write_file(work("sub/b.ins"), "$SMD-BOTTOM\nC1 5\nC2 1 2\n$SMD-TOP\nC3 3 4\n$END\n");
    run_result r = run({"sub/b.ins", "b.cmd"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + " Done ..  Output: b.cmd \n");
    EXPECT_EQ(r.err, "sub/b.ins:2:1: warning: record has fewer than three fields; no script line written\n"
                     "sub/b.ins:4:1: warning: \"$SMD-TOP\" on line 4 opens nothing here: the line that ends a "
                     "bottom section is looked at only for \"$END\"; the record on line 5 is not converted (put the top section "
                     "before the bottom one)\n"
                     "sub/b.ins: note: 2 warnings (records with fewer than three fields: 1; \"$SMD-TOP\" lines that "
                     "open no section: 1)\n");
    // C2 is in the bottom section, so its X of 1 is written as -1. The closing commands following
    // at once show that C3 left no line behind it.
    EXPECT_NE(read_file(work("b.cmd")).find("B1 -1 2 \r\nCommand GRID"), std::string::npos);
}

TEST_F(Cli, ALargeBoardComesOutExactWithItsWarningsInOrder)
{
    // Many blocks of input and output, with warnings across them: the
    // first few of them printed, and how many more there were.
    std::string placement = "PLACEMENT\r\n", err;
    // What script_of is given: the name of a side, then the script lines of that side, and the
    // same for the next side.
    std::vector<std::string> body;
    // line is the number of the last line added to the placement, 1 for the heading. It has to
    // grow with each line added below, or the expected warnings name the wrong lines.
    unsigned long line = 1, short_records = 0;
    for (std::string side : {"TOP", "BOTTOM"}) {
        placement.append("$SMD-").append(side).append("\r\n");
        body.push_back(side);
        ++line;
        for (int i = 0; i < 60000; ++i) {
            std::string n = std::to_string(i);
            placement.append("C").append(n).append(" ").append(n).append(" -").append(n).append(" 90\r\n");
            std::string y = i == 0 ? "0" : "-" + n;  // "-0" reads as 0
            // For the bottom side the minus is put before the number whatever it is, so record C0
            // is expected as "B1 -0 0 ": X keeps its sign at zero while Y loses it.
            body.push_back(std::string(side == "TOP" ? "B1 " : "B1 -").append(n).append(" ").append(y).append(" "));
            ++line;
            if (i % 4999 == 5) {
                placement += "R1 5\r\n";
                // Counts all short records but words a warning for the first WARNINGS_SHOWN. Both
                // branches add one to line, since the record takes up a line whether or not its
                // warning is shown.
                if (++short_records <= WARNINGS_SHOWN)
                    err.append("big.ins:").append(std::to_string(++line))
                        .append(":1: warning: record has fewer than three fields; no script line written\n");
                else
                    ++line;
            }
        }
    }
    placement += "$END\r\n";
    // Relies on there being more short records than are shown, so WARNINGS_SHOWN must stay below
    // 26. Above that the unsigned subtraction would wrap round to a huge number; fewer records per
    // side would need the same care.
    err.append("big.ins: note: ").append(std::to_string(short_records))
        .append(" warnings (records with fewer than three fields: ").append(std::to_string(short_records))
        .append(", ").append(std::to_string(short_records - WARNINGS_SHOWN)).append(" not shown)\n");
    write_file(work("big.ins"), placement);
    run_result r = run({"big.ins", "big.cmd"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, err);
    // Compared with == inside EXPECT_TRUE because EXPECT_EQ would print both scripts, some 120000
    // lines each, when they differ.
    EXPECT_TRUE(read_file(work("big.cmd")) == conversion_cases::script_of(body)) << "the script differs";
}

// The conversion cases through the built program: the same script, and
// the warnings as the program words them.
void converts(Cli &cli, const std::string &placement, const std::string &script,
              const std::vector<std::string> &warnings)
{
    // The input's name is fixed because it shows up in the expected warnings, here and in the call
    // of convert_in_memory below, and the three must agree.
    write_file(cli.work("case.ins"), placement);
    run_result r = cli.run({"case.ins", "case.cmd"});
    // Each warning as FILE:LINE:COLUMN: warning: TEXT, then the log's
    // notes, as the pass in memory gives them.
    std::string err;
    // A case gives a warning as its position, a colon with a blank, and the text. "2:4: X ..."
    // becomes "case.ins:2:4: warning: X ..."; the colon inside 2:4 has no blank after it and is
    // passed over. Position 0 means the file as a whole and gives "case.ins: warning: ...". An
    // entry without a colon and blank would be cut in the wrong place.
    for (const std::string &w : warnings) {
        const std::string where = w.substr(0, w.find(": "));
        err += "case.ins" + (where == "0" ? "" : ":" + where) + ": warning: " + w.substr(w.find(": ") + 2) + "\n";
    }
    // The notes after the warnings are not part of the cases, so they come from the same
    // conversion done in memory. For them the test shows that the program and the pass in memory
    // agree, not that the wording is right.
    const memory_result logged = convert_in_memory(placement, {.log = true, .file_name = "case.ins"});
    // Skips the log's first lines, one for each warning, as those were built above from the case
    // itself. This counts on the log printing all of a case's warnings, so a case may not have
    // more of them than WARNINGS_SHOWN.
    for (std::size_t i = warnings.size(); i < logged.log_lines.size(); ++i)
        err += logged.log_lines[i] + "\n";
    // Warnings alone leave the status at 0, as --strict is not given.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + " Done ..  Output: case.cmd \n");
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(read_file(cli.work("case.cmd")), script);
}

// The three suites from here on differ in the table they take their cases from and in how a case
// becomes a placement and a script; the run and the checks are in converts.
class PassCaseRun : public Cli, public ::testing::WithParamInterface<conversion_cases::pass_case> {};

TEST_P(PassCaseRun, GivesItsScriptAndWarnings)
{
    // The fixture is handed over because converts is a free function; it can use only what Cli
    // makes public, such as work and run.
    converts(*this, GetParam().placement, conversion_cases::script_of(GetParam().body), GetParam().warnings);
}

INSTANTIATE_TEST_SUITE_P(Cli, PassCaseRun, ::testing::ValuesIn(conversion_cases::pass_cases),
                         [](const auto &row) { return conversion_cases::case_name(row.param.what); });

class RecordCaseRun : public Cli, public ::testing::WithParamInterface<conversion_cases::record_case> {};

TEST_P(RecordCaseRun, GivesItsScriptLine)
{
    // A record case holds no whole file. The placement around its record and the script expected
    // for it are both built from the case by the two helpers.
    converts(*this, conversion_cases::record_placement(GetParam()), conversion_cases::record_script(GetParam()),
             GetParam().warnings);
}

// The name is made from the whole case by record_case_name, unlike in the other suites, where
// case_name turns what into a name.
INSTANTIATE_TEST_SUITE_P(Cli, RecordCaseRun, ::testing::ValuesIn(conversion_cases::record_cases),
                         [](const auto &row) { return conversion_cases::record_case_name(row.param); });

class WarningCaseRun : public Cli, public ::testing::WithParamInterface<conversion_cases::warning_case> {};

TEST_P(WarningCaseRun, GivesItsScriptAndWarnings)
{
    // Works as for the pass cases; the notes that follow these warnings are again filled in by
    // converts and need not be in the table.
    converts(*this, GetParam().placement, conversion_cases::script_of(GetParam().body), GetParam().warnings);
}

INSTANTIATE_TEST_SUITE_P(Cli, WarningCaseRun, ::testing::ValuesIn(conversion_cases::warning_cases),
                         [](const auto &row) { return conversion_cases::case_name(row.param.what); });

}  // namespace
