// The fixture of the tests that run the built zirk as a user would, each
// case in a folder of its own.
//
// ZIRK_UNDER_TEST names another program to run instead, such as the
// Windows build under wine; with ZIRK_WINDOWS set, its console lines may
// end in CR LF, and the cases that only a POSIX system can set up are
// skipped.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

namespace fs = std::filesystem;

inline const char *zirk_under_test()
{
    const char *other = std::getenv("ZIRK_UNDER_TEST");
    return other ? other : ZIRK_BINARY;
}

inline bool windows_build()
{
    return std::getenv("ZIRK_WINDOWS") != nullptr;
}

// Console text as the tests expect it: a Windows build ends its lines in CR LF.
inline std::string console_text(std::string text)
{
    if (windows_build())
        for (std::size_t cr; (cr = text.find("\r\n")) != std::string::npos;)
            text.erase(cr, 1);
    return text;
}

inline const std::string banner = " ZIRK ver 1.3  (C) the zirk developers, free to use\n";
inline const std::string usage = " Usage : ZIRK  FileName(.ins) <output.cmd>\n";

inline const std::string board = "$SMD-TOP\r\nC1 1000 2000 90\r\n$SMD-BOTTOM\r\nC7 0 500 0\r\n$END\r\n";
inline const std::string board_script =
    "LOGFILE \r\nCommand GRID 0  \r\nText 1 1 \r\n"
    "%SMD-TOP \r\nCommand MASK\r\nOpcode 81 1 \r\nOpcode 82 0 \r\nOpcode 183 0 \r\n"
    "Command ZIRK \r\nCommand COMP \r\nB1 1000 2000 \r\n"
    "%SMD-BOTTOM \r\nCommand MASK\r\nOpcode 81 0 \r\nOpcode 82 1 \r\nOpcode 183 0 \r\n"
    "Command ZIRK \r\nCommand COMP \r\nB1 -0 500 \r\n"
    "Command GRID 0  \r\nText 25 25 \r\n";
inline const std::string old_script = "an earlier script\r\n";

inline std::string read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const fs::path &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A file as the tests compare it: its size and a hash of its bytes, so
// that a wrong file fails in a short line however large it is, and a
// failing comparison never diffs megabytes of text.
struct file_print {
    std::size_t size = 0;
    std::uint64_t hash = 0;  // FNV-1a of the bytes
    bool folder = false;

    bool operator==(const file_print &) const = default;
};

inline file_print print_of(std::string_view bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (char byte : bytes)
        hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3u;
    return {.size = bytes.size(), .hash = hash};
}

inline void PrintTo(const file_print &file, std::ostream *os)
{
    if (file.folder) {
        *os << "a folder";
        return;
    }
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(file.hash));
    *os << file.size << " bytes, FNV-1a " << hash;
}

// Names, each with its file.
using folder_listing = std::map<std::string, file_print>;

// The listing of files of these names and contents.
inline folder_listing listing(const std::map<std::string, std::string> &files)
{
    folder_listing prints;
    for (const auto &[name, bytes] : files)
        prints[name] = print_of(bytes);
    return prints;
}

// How a test starts zirk, beyond its arguments.
struct launch {
    std::optional<rlim_t> file_size_limit = {};  // bytes
    bool closed_pipe_out = false;           // standard output a pipe nobody reads
    std::string stdout_to = {};                // standard output to this file of the work folder
    bool errors_to_output = false;             // standard error to where standard output goes, as 2>&1
    std::vector<int> closed_fds = {};          // closed before zirk starts
    std::vector<int> ignored_signals = {};     // ignored when zirk starts, as nohup leaves SIGHUP
    std::optional<uid_t> user = {};            // run as this user (and group of the same number)
    std::vector<gid_t> groups = {};            // and in these groups as well
    std::vector<std::string> wrapper = {};     // a program that runs zirk, such as strace
};

// Why the user of that number cannot run zirk here, or "": where the
// build is in a folder closed to others (a clone under /root), starting
// it as another user fails. Needs root, to become that user.
inline std::string cannot_run_as(uid_t user)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)
            _exit(126);
        execl(zirk_under_test(), zirk_under_test(), "--version", static_cast<char *>(nullptr));
        _exit(errno == 0 || errno > 125 ? 127 : errno);
    }
    int wait_status = 0;
    if (pid < 0 || waitpid(pid, &wait_status, 0) != pid)
        return "cannot start a process to try";
    if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0)
        return {};
    const std::string who = "user " + std::to_string(user);
    if (!WIFEXITED(wait_status) || WEXITSTATUS(wait_status) == 126 || WEXITSTATUS(wait_status) == 127)
        return who + " cannot run " + zirk_under_test();
    return who + " cannot run " + zirk_under_test() + ": " + std::strerror(WEXITSTATUS(wait_status)) +
           " (is a folder on its path closed to others?)";
}

struct run_result {
    std::string out, err;
    int status;
};

// Whether the process pid has ended, its status left for waitpid.
inline bool has_ended(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

// Opens the FIFO at path for writing once the run pid has opened it to
// read, waiting at most seconds, and returns the blocking descriptor; -1
// where the run ended first or never opened it (a run that could not
// start), so that no test waits for ever on it.
inline int open_fifo_feed(const fs::path &path, pid_t pid, int seconds = 30)
{
    // A run that ends while the test writes to it must fail the test, not
    // end it: the writes fail instead.
    signal(SIGPIPE, SIG_IGN);
    for (int waited = 0; pid > 0 && waited < seconds * 1000; ++waited) {
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        if (errno != ENXIO || has_ended(pid))
            return -1;
        usleep(1000);
    }
    return -1;
}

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

    // Starts zirk in the work folder as the launch says, its standard
    // output and error to files unless closed.
    pid_t start(const std::vector<std::string> &args, const launch &how = {})
    {
        const fs::path out_path = dir / "stdout", err_path = dir / "stderr";
        int pipe_ends[2] = {-1, -1};
        if (how.closed_pipe_out && pipe(pipe_ends) != 0)
            return -1;
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir((dir / "work").c_str()) != 0)
                _exit(127);
            int out = open(how.stdout_to.empty() ? out_path.c_str() : how.stdout_to.c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (how.closed_pipe_out) {
                close(pipe_ends[0]);
                out = pipe_ends[1];
            }
            dup2(out, 1);
            dup2(how.errors_to_output ? out : err, 2);
            for (int fd : how.closed_fds)
                close(fd);
            umask(022);
            if (how.file_size_limit) {
                rlimit limit{*how.file_size_limit, *how.file_size_limit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            // As a user's shell starts it, whatever the test was started
            // with: a shell without job control ignores SIGINT and SIGQUIT
            // in the commands it runs in the background.
            for (int signal_number : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE})
                signal(signal_number, SIG_DFL);
            for (int signal_number : how.ignored_signals)
                signal(signal_number, SIG_IGN);
            if (how.user && (setgroups(how.groups.size(), how.groups.data()) != 0 || setgid(*how.user) != 0 ||
                             setuid(*how.user) != 0))
                _exit(126);
            // The leak check of a sanitized build cannot work under a tracer.
            if (!how.wrapper.empty())
                setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            std::vector<char *> argv;
            for (const std::string &arg : how.wrapper)
                argv.push_back(const_cast<char *>(arg.c_str()));
            argv.push_back(const_cast<char *>(zirk_under_test()));
            for (const std::string &arg : args)
                argv.push_back(const_cast<char *>(arg.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        if (how.closed_pipe_out) {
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

    // Runs zirk in the work folder as the launch says.
    run_result run(const std::vector<std::string> &args, const launch &how = {})
    {
        return finish(start(args, how));
    }

    // The names in the work folder, each with its size and hash.
    folder_listing files() const
    {
        folder_listing found;
        for (const auto &entry : fs::directory_iterator(dir / "work"))
            found[entry.path().filename().string()] =
                entry.is_directory() ? file_print{.folder = true} : print_of(read_file(entry.path()));
        return found;
    }
};

// A placement file large enough to go over a small file size limit.
// The fixture of the cases that only a POSIX system has, skipped for the
// Windows build.
class PosixCli : public Cli {
protected:
    void SetUp() override
    {
        Cli::SetUp();
        if (windows_build())
            GTEST_SKIP() << "a POSIX system's case";
    }
};

inline std::string big_board()
{
    std::string big = "$SMD-TOP\n";
    for (int i = 0; i < 20000; ++i)
        big += "C1 12345 67890\n";
    return big + "$END\n";
}

}  // namespace cli
