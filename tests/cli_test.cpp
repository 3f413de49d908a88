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

    // Starts zirk in the work folder with its standard output and error
    // to files, or its standard output to a pipe whose reading end is
    // closed; file_size_limit in bytes, if given.
    pid_t start(const std::vector<std::string> &args, std::optional<rlim_t> file_size_limit = {},
                bool closed_pipe_out = false)
    {
        const fs::path out_path = dir / "stdout", err_path = dir / "stderr";
        int pipe_ends[2] = {-1, -1};
        if (closed_pipe_out && pipe(pipe_ends) != 0)
            return -1;
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir((dir / "work").c_str()) != 0)
                _exit(127);
            int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (closed_pipe_out) {
                close(pipe_ends[0]);
                out = pipe_ends[1];
            }
            dup2(out, 1);
            dup2(err, 2);
            umask(022);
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
        if (closed_pipe_out) {
            close(pipe_ends[0]);
            close(pipe_ends[1]);
        }
        return pid;
    }

    run_result finish(pid_t pid)
    {
        int wait_status = 0;
        waitpid(pid, &wait_status, 0);
        EXPECT_TRUE(WIFEXITED(wait_status)) << "zirk did not exit normally";
        return {console_text(read_file(dir / "stdout")), console_text(read_file(dir / "stderr")),
                WEXITSTATUS(wait_status)};
    }

    // Runs zirk in the work folder; file_size_limit in bytes, if given.
    run_result run(const std::vector<std::string> &args, std::optional<rlim_t> file_size_limit = {})
    {
        return finish(start(args, file_size_limit));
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
    r = run({"--preview"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "Can't write preview file \n: --preview names no file\n");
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

// A placement file large enough to go over a small file size limit.
std::string big_board()
{
    std::string big = "$SMD-TOP\n";
    for (int i = 0; i < 20000; ++i)
        big += "C1 12345 67890\n";
    return big;
}

TEST_F(Cli, EveryFailureKeepsThePreviousScriptAndLeavesNoNewFile)
{
    if (windows_build())
        GTEST_SKIP() << "a POSIX system's case";
    struct failure_case {
        const char *what;
        std::vector<std::string> args;
        std::optional<rlim_t> file_size_limit;
        int status;
        std::string err;
    };
    // Reading a process's memory from address 0 fails with an I/O error.
    const bool memory_readable = access("/proc/self/mem", R_OK) == 0;
    const failure_case cases[] = {
        {"a file size limit", {"big.ins"}, 4096, 2, "Can't write output file \n: File too large\n"},
        {"a read error", {memory_readable ? "/proc/self/mem" : "big.ins"}, {}, 1,
         "Can't read input file \n: Input/output error\n"},
        {"--strict and a warning", {"--strict", "warn.ins"}, {}, 3,
         "warn.ins:2: warning: X \"1.5\" is read as 1\n"
         "Placement file gave warnings \n: 1 warning, and --strict fails the run for any\n"},
    };
    write_file(work("big.ins"), big_board());
    write_file(work("warn.ins"), "$SMD-TOP\nC1 1.5 2\n");
    for (const failure_case &c : cases) {
        if (!memory_readable && c.status == 1)
            continue;
        write_file(work("zirk.cmd"), old_script);
        run_result r = run(c.args, c.file_size_limit);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, banner) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(files(), (std::map<std::string, std::string>{
                               {"big.ins", big_board()}, {"warn.ins", "$SMD-TOP\nC1 1.5 2\n"}, {"zirk.cmd", old_script}}))
            << c.what;
    }
}

TEST_F(Cli, ALinkAndTheScriptsModeAreKept)
{
    if (windows_build())
        GTEST_SKIP() << "a POSIX system's case";
    write_file(work("board.ins"), board);
    fs::create_directory(work("keep"));
    write_file(work("keep/real.cmd"), old_script);
    chmod(work("keep/real.cmd").c_str(), 0600);
    fs::create_symlink("keep/real.cmd", work("link.cmd"));
    EXPECT_EQ(run({"board.ins", "link.cmd"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(work("link.cmd")));
    EXPECT_EQ(read_file(work("keep/real.cmd")), board_script);
    struct stat st;
    ASSERT_EQ(stat(work("keep/real.cmd").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A new script gets 0666 less the umask (022 here).
    EXPECT_EQ(run({"board.ins", "new.cmd"}).status, 0);
    ASSERT_EQ(stat(work("new.cmd").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    for (const auto &[name, text] : files())
        EXPECT_FALSE(name.starts_with(".")) << "a stray new file: " << name;
}

TEST_F(Cli, AScriptThatIsNoRegularFileIsWrittenAsItIs)
{
    if (windows_build())
        GTEST_SKIP() << "a POSIX system's case";
    write_file(work("board.ins"), board);
    ASSERT_EQ(mkfifo(work("script.fifo").c_str(), 0600), 0);
    pid_t pid = start({"board.ins", "script.fifo"});
    std::string got;
    {
        std::ifstream fifo(work("script.fifo"), std::ios::binary);
        std::ostringstream text;
        text << fifo.rdbuf();
        got = text.str();
    }
    run_result r = finish(pid);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(got, board_script);
    EXPECT_TRUE(fs::is_fifo(work("script.fifo")));

    // Standard output as the script, into a pipe.
    const std::string command = "cd '" + work("").string() + "' && '" + zirk_under_test() + "' board.ins /dev/stdout";
    FILE *piped = popen(command.c_str(), "r");
    ASSERT_NE(piped, nullptr);
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, piped)) > 0;)
        out.append(buf, n);
    EXPECT_EQ(pclose(piped), 0);
    EXPECT_NE(out.find(board_script), std::string::npos);
}

TEST_F(Cli, InterruptsRemoveTheNewScriptAndEndTheRunAsTheSignalWould)
{
    if (windows_build())
        GTEST_SKIP() << "a POSIX system's case";
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        write_file(work("zirk.cmd"), old_script);
        fs::remove(work("slow.ins"));
        ASSERT_EQ(mkfifo(work("slow.ins").c_str(), 0600), 0);
        pid_t pid = start({"slow.ins"});
        // zirk waits for more of its input while the new script is open.
        int feed = open(work("slow.ins").c_str(), O_WRONLY);
        ASSERT_GE(feed, 0);
        const std::string part = big_board();
        ASSERT_EQ(write(feed, part.data(), part.size()), static_cast<ssize_t>(part.size()));
        auto new_files = [&] {
            int count = 0;
            for (const auto &entry : fs::directory_iterator(dir / "work"))
                count += entry.path().filename().string().starts_with(".zirk.cmd.");
            return count;
        };
        for (int tries = 0; tries < 500 && new_files() == 0; ++tries)
            usleep(10000);
        EXPECT_EQ(new_files(), 1) << "no new script while converting";
        kill(pid, signal_number);
        int wait_status = 0;
        waitpid(pid, &wait_status, 0);
        close(feed);
        EXPECT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == signal_number) << signal_number;
        EXPECT_EQ(new_files(), 0) << signal_number;
        EXPECT_EQ(read_file(work("zirk.cmd")), old_script) << signal_number;
    }
}

TEST_F(Cli, RunsAtOnceOnOneScriptEachLeaveAWholeScript)
{
    if (windows_build())
        GTEST_SKIP() << "a POSIX system's case";
    std::string other = "$SMD-BOTTOM\n";
    for (int i = 0; i < 20000; ++i)
        other += "C2 -765 4321\n";
    write_file(work("big.ins"), big_board());
    write_file(work("other.ins"), other);
    const std::string one = [&] {
        EXPECT_EQ(run({"big.ins", "one.cmd"}).status, 0);
        return read_file(work("one.cmd"));
    }();
    const std::string two = [&] {
        EXPECT_EQ(run({"other.ins", "two.cmd"}).status, 0);
        return read_file(work("two.cmd"));
    }();
    for (int pair = 0; pair < 20; ++pair) {
        pid_t a = start({"big.ins", "both.cmd"}), b = start({"other.ins", "both.cmd"});
        int status_a = 0, status_b = 0;
        waitpid(a, &status_a, 0);
        waitpid(b, &status_b, 0);
        EXPECT_TRUE(WIFEXITED(status_a) && WEXITSTATUS(status_a) == 0 && WIFEXITED(status_b) &&
                    WEXITSTATUS(status_b) == 0);
        const std::string both = read_file(work("both.cmd"));
        EXPECT_TRUE(both == one || both == two) << "pair " << pair << ": a script of neither run";
    }
}

TEST_F(Cli, AClosedStandardOutputEndsNoRun)
{
    if (windows_build())
        GTEST_SKIP() << "a POSIX system's case";
    write_file(work("board.ins"), board);
    run_result r = finish(start({"board.ins", "out.cmd"}, {}, true));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(work("out.cmd")), board_script);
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
