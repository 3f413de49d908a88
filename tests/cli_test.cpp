// Runs the built zirk as a user would, each case in a folder of its own.
//
// ZIRK_UNDER_TEST names another program to run instead, such as the
// Windows build under wine; with ZIRK_WINDOWS set, its console lines may
// end in CR LF, and the cases that only a POSIX system can set up are
// skipped.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "conversion_cases.h"
#include "warnings.h"

namespace fs = std::filesystem;

namespace {

const char *zirk_under_test()
{
    const char *other = std::getenv("ZIRK_UNDER_TEST");
    return other ? other : ZIRK_BINARY;
}

bool windows_build()
{
    return std::getenv("ZIRK_WINDOWS") != nullptr;
}

// Console text as the tests expect it: a Windows build ends its lines in CR LF.
std::string console_text(std::string text)
{
    if (windows_build())
        for (std::size_t cr; (cr = text.find("\r\n")) != std::string::npos;)
            text.erase(cr, 1);
    return text;
}

const std::string banner = " ZIRK ver 1.3  (C) the zirk developers, free to use\n";
const std::string usage = " Usage : ZIRK  FileName(.ins) <output.cmd>\n";

const std::string board = "$SMD-TOP\r\nC1 1000 2000 90\r\n$SMD-BOTTOM\r\nC7 0 500 0\r\n$END\r\n";
const std::string board_script =
    "LOGFILE \r\nCommand GRID 0  \r\nText 1 1 \r\n"
    "%SMD-TOP \r\nCommand MASK\r\nOpcode 81 1 \r\nOpcode 82 0 \r\nOpcode 183 0 \r\n"
    "Command ZIRK \r\nCommand COMP \r\nB1 1000 2000 \r\n"
    "%SMD-BOTTOM \r\nCommand MASK\r\nOpcode 81 0 \r\nOpcode 82 1 \r\nOpcode 183 0 \r\n"
    "Command ZIRK \r\nCommand COMP \r\nB1 -0 500 \r\n"
    "Command GRID 0  \r\nText 25 25 \r\n";
const std::string old_script = "an earlier script\r\n";

std::string read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct run_result {
    std::string out, err;
    int status;
};

class Cli : public ::testing::Test {
public:
    fs::path dir;

    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "zirk-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        fs::create_directory(dir / "work");
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path work(const std::string &name) const { return dir / "work" / name; }

    // Runs zirk in the work folder; file_size_limit in bytes, if given.
    run_result run(const std::vector<std::string> &args, std::optional<rlim_t> file_size_limit = {})
    {
        const fs::path out_path = dir / "stdout", err_path = dir / "stderr";
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir((dir / "work").c_str()) != 0)
                _exit(127);
            int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            if (file_size_limit) {
                rlimit limit{*file_size_limit, *file_size_limit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            std::vector<char *> argv{const_cast<char *>(zirk_under_test())};
            for (const std::string &arg : args)
                argv.push_back(const_cast<char *>(arg.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int wait_status = 0;
        waitpid(pid, &wait_status, 0);
        EXPECT_TRUE(WIFEXITED(wait_status)) << "zirk did not exit normally";
        return {console_text(read_file(out_path)), console_text(read_file(err_path)), WEXITSTATUS(wait_status)};
    }

    // The names in the work folder, each with its contents.
    std::map<std::string, std::string> files() const
    {
        std::map<std::string, std::string> found;
        for (const auto &entry : fs::directory_iterator(dir / "work"))
            found[entry.path().filename().string()] =
                entry.is_directory() ? "<folder>" : read_file(entry.path());
        return found;
    }
};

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

TEST_F(Cli, FileSizeLimitFailsTheRunAndRemovesTheScript)
{
    if (windows_build())
        GTEST_SKIP() << "a POSIX system's case";
    std::string big = "$SMD-TOP\n";
    for (int i = 0; i < 20000; ++i)
        big += "C1 12345 67890\n";
    write_file(work("big.ins"), big);
    run_result r = run({"big.ins"}, 4096);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(r.err, "Can't write output file \n: File too large\n");
    EXPECT_FALSE(fs::exists(work("zirk.cmd")));

    // Through a symbolic link the script it leads to is emptied, the link kept.
    write_file(work("real.cmd"), old_script);
    fs::create_symlink("real.cmd", work("link.cmd"));
    r = run({"big.ins", "link.cmd"}, 4096);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(fs::is_symlink(work("link.cmd")));
    EXPECT_EQ(read_file(work("real.cmd")), "");
}

TEST_F(Cli, ReadErrorFailsTheRunAndRemovesTheScript)
{
    if (windows_build())
        GTEST_SKIP() << "a POSIX system's case";
    // Reading a process's memory from address 0 fails with an I/O error.
    int probe = open("/proc/self/mem", O_RDONLY);
    if (probe < 0)
        GTEST_SKIP() << "/proc/self/mem cannot be opened here";
    close(probe);
    run_result r = run({"/proc/self/mem"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(r.err, "Can't read input file \n: Input/output error\n");
    EXPECT_FALSE(fs::exists(work("zirk.cmd")));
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
