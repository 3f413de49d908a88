// The built zirk run as a user would: the command line, the console
// messages and exit statuses, and the conversion cases through the
// program, each case in a folder of its own.

#include "cli_fixture.h"
#include "conversion_cases.h"
#include "warnings.h"

namespace {

using namespace cli;

struct cli_case {
    const char *what;
    bool posix_only;
    std::vector<std::string> args;
    std::string out, err;
    int status;
    std::map<std::string, std::string> files_after;  // board.ins and zirk.cmd are there before
};

const std::string long_name = std::string(200, 'n') + ".cmd";

const cli_case cli_cases[] = {
    {"no argument", false, {}, banner + usage, "Can't open input file \n: no placement file named\n", 1,
     {{"board.ins", board}, {"zirk.cmd", old_script}}},
    {"one argument", false, {"board.ins"}, banner + " Done ..  Output: zirk.cmd \n", "", 0,
     {{"board.ins", board}, {"zirk.cmd", board_script}}},
    {"two arguments", false, {"board.ins", "out.cmd"}, banner + " Done ..  Output: out.cmd \n", "", 0,
     {{"board.ins", board}, {"zirk.cmd", old_script}, {"out.cmd", board_script}}},
    {"three arguments", false, {"board.ins", "out.cmd", "more"}, banner + " Done ..  Output: zirk.cmd \n", "", 0,
     {{"board.ins", board}, {"zirk.cmd", board_script}}},
    {"a long output name", false, {"board.ins", long_name}, banner + " Done ..  Output: " + long_name + " \n", "", 0,
     {{"board.ins", board}, {"zirk.cmd", old_script}, {long_name, board_script}}},
    {"a missing input", false, {"none.ins"}, banner, "Can't open input file \n: No such file or directory\n", 1,
     {{"board.ins", board}, {"zirk.cmd", old_script}}},
    {"an input that is a folder", false, {".", "out.cmd"}, banner, "Can't open input file \n: Is a directory\n", 1,
     {{"board.ins", board}, {"zirk.cmd", old_script}}},
    {"an output in a missing folder", false, {"board.ins", "none/out.cmd"}, banner,
     "Can't open output file \n: No such file or directory\n", 2,
     {{"board.ins", board}, {"zirk.cmd", old_script}}},
    {"an output that is a folder", false, {"board.ins", "."}, banner, "Can't open output file \n: Is a directory\n", 2,
     {{"board.ins", board}, {"zirk.cmd", old_script}}},
    {"the output is the input", false, {"board.ins", "board.ins"}, banner,
     "Can't open output file \n: it is the placement file itself, which would be destroyed\n", 2,
     {{"board.ins", board}, {"zirk.cmd", old_script}}},
    {"the output is the input by another path", false, {"board.ins", "../work/./board.ins"}, banner,
     "Can't open output file \n: it is the placement file itself, which would be destroyed\n", 2,
     {{"board.ins", board}, {"zirk.cmd", old_script}}},
    {"a placement file named zirk.cmd given alone", false, {"zirk.cmd"}, banner,
     "Can't open output file \n: it is the placement file itself, which would be destroyed\n", 2,
     {{"board.ins", board}, {"zirk.cmd", old_script}}},
    {"an output the system refuses to create", true, {"board.ins", "/sys/zirk.cmd"}, banner,
     "Can't open output file \n: Permission denied\n", 2,
     {{"board.ins", board}, {"zirk.cmd", old_script}}},
    {"strict and no warning", false, {"--strict", "board.ins", "out.cmd"}, banner + " Done ..  Output: out.cmd \n",
     "", 0, {{"board.ins", board}, {"zirk.cmd", old_script}, {"out.cmd", board_script}}},
    {"two dashes end the options", false, {"--strict", "--", "board.ins"}, banner + " Done ..  Output: zirk.cmd \n",
     "", 0, {{"board.ins", board}, {"zirk.cmd", board_script}}},
    {"only leading arguments are options", false, {"board.ins", "--strict"},
     banner + " Done ..  Output: --strict \n", "", 0,
     {{"board.ins", board}, {"zirk.cmd", old_script}, {"--strict", board_script}}},
    {"an argument that is no option and no file", false, {"--nope", "out.cmd"}, banner,
     "Can't open input file \n: \"--nope\": no such file, and no option of zirk (see zirk --help)\n", 1,
     {{"board.ins", board}, {"zirk.cmd", old_script}}},
    {"an output on a full device", true, {"board.ins", "/dev/full"}, banner,
     "Can't write output file \n: No space left on device\n", 2,
     {{"board.ins", board}, {"zirk.cmd", old_script}}},
};

class CliCase : public Cli, public ::testing::WithParamInterface<cli_case> {};

TEST_P(CliCase, MessagesStatusAndFiles)
{
    const cli_case &c = GetParam();
    if (c.posix_only && windows_build())
        GTEST_SKIP() << "a POSIX system's case";
    write_file(work("board.ins"), board);
    write_file(work("zirk.cmd"), old_script);
    run_result r = run(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(files(), c.files_after);
}

INSTANTIATE_TEST_SUITE_P(Cli, CliCase, ::testing::ValuesIn(cli_cases),
                         [](const auto &row) { return conversion_cases::case_name(row.param.what); });

TEST_F(Cli, HelpAndVersionOpenNoFile)
{
    write_file(work("zirk.cmd"), old_script);
    run_result help = run({"--help", "board.ins"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.substr(0, banner.size()), banner);
    for (const char *text : {" Usage : ZIRK  [options] FileName(.ins) <output.cmd>\n", "--strict", "--help",
                             "--version", "Exit status:", " 3 --strict"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;

    run_result version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "zirk 1.3.0\n(C) the zirk developers, free to use, under the ISC licence\n");
    EXPECT_EQ(files(), (std::map<std::string, std::string>{{"zirk.cmd", old_script}}));
}

TEST_F(Cli, StrictFailsARunWithWarningsAndLeavesNoScript)
{
    write_file(work("w.ins"), "$SMD-TOP\nC1 12.7 3\nC2 5\n");
    run_result r = run({"--strict", "w.ins", "w.cmd"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(r.err, "w.ins:2: warning: X \"12.7\" is read as 12\n"
                     "w.ins:3: warning: record has fewer than three fields; no script line written\n"
                     "Placement file gave warnings \n: 2 warnings, and --strict fails the run for any\n");
    EXPECT_FALSE(fs::exists(work("w.cmd")));

    // Without --strict the same file converts, its warnings told.
    r = run({"w.ins", "w.cmd"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(read_file(work("w.cmd")).find("B1 12 3 "), std::string::npos);
}

TEST_F(Cli, ManyBadRecordsGiveFewLinesAndAnExactCount)
{
    std::string placement = "$SMD-TOP\n";
    for (int i = 0; i < 100000; ++i)
        placement += "C1 1.5 2\n";
    write_file(work("bad.ins"), placement);
    run_result r = run({"bad.ins"});
    EXPECT_EQ(r.status, 0);
    std::string err;
    for (unsigned long line = 2; line < 2 + WARNINGS_SHOWN; ++line)
        err += "bad.ins:" + std::to_string(line) + ": warning: X \"1.5\" is read as 1\n";
    err += "bad.ins: warning: " + std::to_string(100000 - WARNINGS_SHOWN) +
           " more not shown: coordinates read only up to where their number ends\n";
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
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, banner + " Done ..  Output: two.cmd \n");
    EXPECT_EQ(r.err, "Can't write preview file \n: No such file or directory\n");
    EXPECT_EQ(read_file(work("two.cmd")), board_script);

    r = run({"board.ins", "--preview"});  // a file name, as it follows one
    EXPECT_EQ(r.status, 0);
}

TEST_F(Cli, StrictStillDrawsThePicture)
{
    write_file(work("w.ins"), "$SMD-TOP\nC1 12.7 3\n");
    run_result r = run({"--strict", "--preview", "w.svg", "w.ins", "w.cmd"});
    EXPECT_EQ(r.status, 3);
    EXPECT_FALSE(fs::exists(work("w.cmd")));
    EXPECT_NE(read_file(work("w.svg")).find("X &quot;12.7&quot; is read as 12"), std::string::npos);
}

TEST_F(Cli, LinksToTheInputAreRefused)
{
    write_file(work("board.ins"), board);
    fs::create_symlink("board.ins", work("soft.cmd"));
    fs::create_hard_link(work("board.ins"), work("hard.cmd"));
    for (const char *link : {"soft.cmd", "hard.cmd"}) {
        run_result r = run({"board.ins", link});
        EXPECT_EQ(r.status, 2) << link;
        EXPECT_EQ(r.err, "Can't open output file \n: it is the placement file itself, which would be destroyed\n");
        EXPECT_EQ(read_file(work("board.ins")), board) << link;
    }
}

TEST_F(Cli, WarningsNameTheFileAndLine)
{
    fs::create_directory(work("sub"));
    write_file(work("sub/b.ins"), "$SMD-BOTTOM\nC1 5\nC2 1 2\n$SMD-TOP\nC3 3 4\n");
    run_result r = run({"sub/b.ins", "b.cmd"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + " Done ..  Output: b.cmd \n");
    EXPECT_EQ(r.err, "sub/b.ins:2: warning: record has fewer than three fields; no script line written\n"
                     "sub/b.ins:4: warning: \"$SMD-TOP\" here only ends the section before it; "
                     "the section it opens is not converted\n");
    EXPECT_NE(read_file(work("b.cmd")).find("B1 -1 2 \r\nCommand GRID"), std::string::npos);
}

TEST_F(Cli, ALargeBoardComesOutExactWithItsWarningsInOrder)
{
    // Many blocks of input and output, with warnings across them: the
    // first few of them printed, and how many more there were.
    std::string placement = "PLACEMENT\r\n", err;
    std::vector<std::string> body;
    unsigned long line = 1, short_records = 0;
    for (std::string side : {"TOP", "BOTTOM"}) {
        placement.append("$SMD-").append(side).append("\r\n");
        body.push_back(side);
        ++line;
        for (int i = 0; i < 60000; ++i) {
            std::string n = std::to_string(i);
            placement.append("C").append(n).append(" ").append(n).append(" -").append(n).append(" 90\r\n");
            std::string y = i == 0 ? "0" : "-" + n;  // "-0" reads as 0
            body.push_back(std::string(side == "TOP" ? "B1 " : "B1 -").append(n).append(" ").append(y).append(" "));
            ++line;
            if (i % 4999 == 5) {
                placement += "R1 5\r\n";
                if (++short_records <= WARNINGS_SHOWN)
                    err.append("big.ins:").append(std::to_string(++line))
                        .append(": warning: record has fewer than three fields; no script line written\n");
                else
                    ++line;
            }
        }
    }
    placement += "$END\r\n";
    err.append("big.ins: warning: ").append(std::to_string(short_records - WARNINGS_SHOWN))
        .append(" more not shown: records with fewer than three fields\n");
    write_file(work("big.ins"), placement);
    run_result r = run({"big.ins", "big.cmd"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, err);
    EXPECT_TRUE(read_file(work("big.cmd")) == conversion_cases::script_of(body)) << "the script differs";
}

// The conversion cases through the built program: the same script, and
// the warnings as the program words them.
void converts(Cli &cli, const std::string &placement, const std::string &script,
              const std::vector<std::string> &warnings)
{
    write_file(cli.work("case.ins"), placement);
    run_result r = cli.run({"case.ins", "case.cmd"});
    std::string err;
    for (const std::string &w : warnings) {
        const std::string line = w.substr(0, w.find(':'));
        err += "case.ins" + (line == "0" ? "" : ":" + line) + ": warning:" + w.substr(w.find(':') + 1) + "\n";
    }
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + " Done ..  Output: case.cmd \n");
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(read_file(cli.work("case.cmd")), script);
}

class PassCaseRun : public Cli, public ::testing::WithParamInterface<conversion_cases::pass_case> {};

TEST_P(PassCaseRun, GivesItsScriptAndWarnings)
{
    converts(*this, GetParam().placement, conversion_cases::script_of(GetParam().body), GetParam().warnings);
}

INSTANTIATE_TEST_SUITE_P(Cli, PassCaseRun, ::testing::ValuesIn(conversion_cases::pass_cases),
                         [](const auto &row) { return conversion_cases::case_name(row.param.what); });

class RecordCaseRun : public Cli, public ::testing::WithParamInterface<conversion_cases::record_case> {};

TEST_P(RecordCaseRun, GivesItsScriptLine)
{
    converts(*this, conversion_cases::record_placement(GetParam()), conversion_cases::record_script(GetParam()),
             GetParam().warnings);
}

INSTANTIATE_TEST_SUITE_P(Cli, RecordCaseRun, ::testing::ValuesIn(conversion_cases::record_cases),
                         [](const auto &row) { return conversion_cases::record_case_name(row.param); });

}  // namespace
