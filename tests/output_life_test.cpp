// The outputs' life through the built zirk: whatever fails or stops a run,
// and whatever names, links, folders and descriptors it is given, the
// previous script stays byte for byte or the new one is complete, and no
// new file is left behind.

#include <sstream>

#include <sys/file.h>
#include <sys/mman.h>
#include <sys/xattr.h>

#include "cli_fixture.h"
#include "conversion_cases.h"
#include "output_files.h"

namespace {

using namespace cli;

// A user and group that own nothing here, for the runs made as another
// user, and a second group of that user's.
constexpr uid_t OTHER_USER = 4242;
constexpr gid_t OTHER_GROUP = 4243;

bool is_root()
{
    return geteuid() == 0;
}

// strace, where it is installed and may trace here, injects the failures
// of single system calls.
bool strace_works()
{
    static const bool works = std::system("strace -o /dev/null true >/dev/null 2>&1") == 0;
    return works;
}

std::vector<std::string> injecting(const std::string &failure)
{
    return {"strace", "-f", "-o", "/dev/null", "-e", "inject=" + failure};
}

// A board whose script is longer than the part of a new file that is
// handed to the disk while the conversion goes on.
const std::string &huge_board()
{
    static const std::string huge = [] {
        std::string text = "$SMD-TOP\n";
        for (int i = 0; i < 100000; ++i)
            text += "C1 12345 67890\n";
        return text + "$END\n";
    }();
    return huge;
}

const std::string long_script_name = std::string(250, 's');
const std::string warned_board = "$SMD-TOP\nC1 1.5 2\n$END\n";

// What a run says when the script named could not be written over a
// previous one, for the system's reason.
std::string script_write_failure(const std::string &reason, const std::string &script = "zirk.cmd")
{
    return "Can't write output file \n: " + reason + "\nzirk: \"" + script + "\": the script; the previous script is kept\n";
}

// A run that fails late: the previous script is kept byte for byte and no
// new file stays, whichever step failed.
struct late_failure {
    const char *what;
    std::vector<std::string> args;  // the script is zirk.cmd unless named
    launch how;
    int status;
    std::string err;
    bool needs_strace = false;
};

const late_failure late_failures[] = {
    {"a file size limit", {"big.ins"}, {.file_size_limit = 4096}, 2,
     script_write_failure("File too large")},
    {"strict and a warning", {"--strict", "warn.ins"}, {}, 3,
     "warn.ins:2:4: warning: X \"1.5\" is read as 1\n"
     "Placement file gave warnings \n: 1 warning, and --strict fails the run for any; the previous script is "
     "kept\n"},
    {"a failed write-back while converting", {"huge.ins"}, {.wrapper = injecting("sync_file_range:error=EIO")}, 2,
     script_write_failure("Input/output error"), true},
    {"a failed sync", {"board.ins"}, {.wrapper = injecting("fsync,fdatasync:error=EIO")}, 2,
     script_write_failure("Input/output error"), true},
    {"a rename across devices", {"board.ins"}, {.wrapper = injecting("rename,renameat,renameat2:error=EXDEV")}, 2,
     script_write_failure("Invalid cross-device link"), true},
    {"a rename over a busy file", {"board.ins"}, {.wrapper = injecting("rename,renameat,renameat2:error=EBUSY")}, 2,
     script_write_failure("Device or resource busy"), true},
    {"a rename refused", {"board.ins"}, {.wrapper = injecting("rename,renameat,renameat2:error=EPERM")}, 2,
     script_write_failure("Operation not permitted"), true},
    {"a long script name and strict", {"--strict", "warn.ins", long_script_name}, {}, 3,
     "warn.ins:2:4: warning: X \"1.5\" is read as 1\n"
     "Placement file gave warnings \n: 1 warning, and --strict fails the run for any; the previous script is "
     "kept\n"},
    {"a long script name and a file size limit", {"big.ins", long_script_name}, {.file_size_limit = 4096}, 2,
     script_write_failure("File too large", long_script_name)},
    {"the picture named as the script", {"--preview", "out.cmd", "board.ins", "out.cmd"}, {}, 2,
     "Can't open preview file \n: it is the script itself, which would be replaced\nzirk: \"out.cmd\": the picture\n"},
    {"the picture named as the default script", {"--preview", "zirk.cmd", "board.ins"}, {}, 2,
     "Can't open preview file \n: it is the script itself, which would be replaced\n"
     "zirk: \"zirk.cmd\": the picture\n"},
    {"the picture named as the script by another path", {"--strict", "--preview", "./zirk.cmd", "warn.ins"}, {}, 2,
     "Can't open preview file \n: it is the script itself, which would be replaced\n"
     "zirk: \"./zirk.cmd\": the picture\n"},
    {"the picture named as the input", {"--preview", "board.ins", "board.ins", "out.cmd"}, {}, 2,
     "Can't open preview file \n: it is the placement file itself, which would be destroyed\n"
     "zirk: \"board.ins\": the picture\n"},
};

class LateFailure : public Cli, public ::testing::WithParamInterface<late_failure> {};

TEST_P(LateFailure, KeepsThePreviousScriptAndLeavesNoNewFile)
{
    const late_failure &c = GetParam();
    if (windows_build() && (c.how.file_size_limit || !c.how.wrapper.empty()))
        GTEST_SKIP() << "a POSIX system's case";
    if (c.needs_strace && !strace_works())
        GTEST_SKIP() << "strace is not installed or may not trace here";
    const std::string script = c.args.back().ends_with(".ins") ? "zirk.cmd" : c.args.back();
    const std::map<std::string, std::string> before = {
        {"big.ins", big_board()}, {"huge.ins", huge_board()}, {"warn.ins", warned_board}, {"board.ins", board},
        {script, old_script}};
    for (const auto &[name, text] : before)
        write_file(work(name), text);
    run_result r = run(c.args, c.how);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(files(), listing(before));
}

INSTANTIATE_TEST_SUITE_P(Cli, LateFailure, ::testing::ValuesIn(late_failures),
                         [](const auto &row) { return conversion_cases::case_name(row.param.what); });

TEST_F(Cli, AReadErrorKeepsThePreviousScript)
{
    if (windows_build() || access("/proc/self/mem", R_OK) != 0)
        GTEST_SKIP() << "reading a process's memory from address 0 fails with an I/O error on Linux only";
    write_file(work("zirk.cmd"), old_script);
    run_result r = run({"/proc/self/mem"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Can't read input file \n: Input/output error\nzirk: \"/proc/self/mem\": the placement file\n");
    EXPECT_EQ(files(), listing({{"zirk.cmd", old_script}}));
}

TEST_F(Cli, AFailedCloseOfTheNewScriptKeepsThePreviousOne)
{
    if (windows_build() || !strace_works())
        GTEST_SKIP() << "needs strace";
    write_file(work("board.ins"), board);
    write_file(work("zirk.cmd"), old_script);
    // The new script is closed right after its sync: count the closes
    // before that one in a run, and fail that one in the next.
    ASSERT_EQ(run({"board.ins"}, {.wrapper = {"strace", "-o", "../trace", "-e", "trace=close,fsync"}}).status, 0);
    std::istringstream trace(read_file(dir / "trace"));
    int closes = 0;
    for (std::string call; std::getline(trace, call) && !call.starts_with("fsync");)
        closes += call.starts_with("close");
    write_file(work("zirk.cmd"), old_script);
    run_result r = run({"board.ins"}, {.wrapper = injecting("close:error=EIO:when=" + std::to_string(closes + 1))});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, script_write_failure("Input/output error"));
    EXPECT_EQ(files(), listing({{"board.ins", board}, {"zirk.cmd", old_script}}));
}

TEST_F(Cli, ALongScriptNameIsReplacedWhole)
{
    write_file(work("board.ins"), board);
    for (const std::string &name : {long_script_name, std::string(255, 'x'), std::string(84, 'a') + "\xce\xa9" + std::string(169, 'b')}) {
        write_file(work(name), old_script);
        run_result r = run({"board.ins", name});
        EXPECT_EQ(r.status, 0) << name.size();
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(files(), listing({{"board.ins", board}, {name, board_script}}));
        fs::remove(work(name));
    }
}

TEST_F(PosixCli, TheRenameIsOnTheDiskBeforeTheRunEnds)
{
    if (!strace_works())
        GTEST_SKIP() << "strace is not installed or may not trace here";
    write_file(work("board.ins"), board);
    write_file(work("out.cmd"), old_script);
    const std::string trace = (dir / "trace").string();
    ASSERT_EQ(run({"board.ins", "out.cmd"}, {.wrapper = {"strace", "-f", "-y", "-o", trace, "-e", "trace=renameat,renameat2,rename,fsync"}}).status, 0);
    // After a power cut, the completion line's promise holds only when the
    // folder's new name was put on the disk as well.
    std::istringstream lines(read_file(trace));
    const std::string folder = "<" + fs::canonical(work("")).string() + ">";
    bool renamed = false, folder_synced = false;
    for (std::string line; std::getline(lines, line);) {
        renamed |= line.find("rename") != std::string::npos && line.find("= 0") != std::string::npos;
        folder_synced |= renamed && line.find(" fsync(") != std::string::npos && line.find(folder) != std::string::npos;
    }
    EXPECT_TRUE(renamed);
    EXPECT_TRUE(folder_synced) << "the script's folder was not synced after the rename";
}

// How many of the file's pages the system has cached, as mincore tells
// through a mapping of fd, or -1 where that cannot be told.
long cached_pages(int fd, std::size_t size)
{
    void *mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED)
        return -1;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((size + page - 1) / page);
    long count = -1;
    if (mincore(mapped, size, resident.data()) == 0) {
        count = 0;
        for (const unsigned char page_state : resident)
            count += page_state & 1;
    }
    munmap(mapped, size);
    return count;
}

// The write-back thread, which drops a large previous script's pages, is
// started only where it is asked for.
const launch WRITEBACK_THREAD_ASKED_FOR = {.wrapper = {"env", "ZIRK_WRITEBACK_THREAD_FROM=4194304"}};

// A previous script of DROP_PREVIOUS_PAGES_FROM bytes or more has its
// cached pages dropped while the new one is written, so that the close
// after the rename has none to free; a smaller one keeps them. Its bytes
// stay, for a reader that still holds it.
TEST_F(PosixCli, ALargePreviousScriptsCachedPagesAreDroppedWhileTheNewOneIsWritten)
{
    write_file(work("board.ins"), board);
    for (const std::size_t size : {DROP_PREVIOUS_PAGES_FROM - 1, DROP_PREVIOUS_PAGES_FROM}) {
        std::string previous(size, 'x');
        for (std::size_t at = 79; at < size; at += 80)
            previous[at] = '\n';
        write_file(work("zirk.cmd"), previous);
        const int held = open(work("zirk.cmd").c_str(), O_RDONLY);
        ASSERT_GE(held, 0);
        // Where the file system lets the pages of a file on the disk go
        // at all, they are cached again by reading it.
        ASSERT_EQ(fsync(held), 0);
        ASSERT_EQ(posix_fadvise(held, 0, 0, POSIX_FADV_DONTNEED), 0);
        const bool pages_go = cached_pages(held, size) == 0;
        ASSERT_TRUE(read_file(work("zirk.cmd")) == previous);
        if (!pages_go || cached_pages(held, size) <= 0) {
            close(held);
            GTEST_SKIP() << "the file system here keeps no cache of a file that can be dropped";
        }
        ASSERT_EQ(run({"board.ins"}, WRITEBACK_THREAD_ASKED_FOR).status, 0) << size;
        EXPECT_EQ(files(), listing({{"board.ins", board}, {"zirk.cmd", board_script}})) << size;
        const long left = cached_pages(held, size);
        if (size < DROP_PREVIOUS_PAGES_FROM)
            EXPECT_GT(left, 0) << size;
        else
            EXPECT_EQ(left, 0) << size;
        std::string kept(size, '\0');
        EXPECT_EQ(pread(held, kept.data(), size, 0), static_cast<ssize_t>(size));
        EXPECT_TRUE(kept == previous) << size;
        close(held);
    }
}

// A run that fails while a large previous script's pages are dropped
// keeps it and ends with its own status.
TEST_F(PosixCli, ARunThatFailsWhileTheLargePreviousScriptsPagesAreDroppedKeepsIt)
{
    write_file(work("warned.ins"), warned_board);
    const std::string previous(DROP_PREVIOUS_PAGES_FROM, 'x');
    write_file(work("zirk.cmd"), previous);
    EXPECT_EQ(run({"--strict", "warned.ins"}, WRITEBACK_THREAD_ASKED_FOR).status, 3);
    EXPECT_EQ(files(), listing({{"warned.ins", warned_board}, {"zirk.cmd", previous}}));
}

// Whether the process waits for a file's lock, as /proc/locks tells on
// Linux; where that cannot be told, it is taken to.
bool waits_for_lock(pid_t pid)
{
    std::ifstream locks("/proc/locks");
    if (!locks)
        return true;
    const std::string waiter = " " + std::to_string(pid) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("-> FLOCK") != std::string::npos && line.find(waiter) != std::string::npos)
            return true;
    return false;
}

TEST_F(PosixCli, WhereNoNewFileCanBeMadeBesideTheScriptItIsCopiedOverWhenComplete)
{
    // A folder the user may not write, holding a script the user may.
    write_file(work("board.ins"), board);
    write_file(work("big.ins"), big_board());
    fs::create_directory(work("locked"));
    write_file(work("locked/out.cmd"), old_script);
    chmod(work("locked/out.cmd").c_str(), 0666);
    launch how;
    if (is_root()) {
        if (const std::string why = cannot_run_as(OTHER_USER); !why.empty())
            GTEST_SKIP() << why;
        chmod(dir.c_str(), 0755);
        chmod(work("").c_str(), 0755);
        how.user = OTHER_USER;
    }
    chmod(work("locked").c_str(), 0555);
    struct stat before, after;
    ASSERT_EQ(stat(work("locked/out.cmd").c_str(), &before), 0);

    // A failure before the copy leaves the script untouched.
    launch limited = how;
    limited.file_size_limit = 4096;
    run_result r = run({"big.ins", "locked/out.cmd"}, limited);
    EXPECT_EQ(r.status, 2);
    // The write that failed was on the new script, in the temporary folder.
    EXPECT_EQ(r.err, "Can't write output file \n: File too large\nzirk: \"" + fs::temp_directory_path().string() +
                         "\": the new script's temporary folder (TMPDIR)\n"
                         "zirk: \"locked/out.cmd\": the script; the previous script is kept\n");
    EXPECT_EQ(read_file(work("locked/out.cmd")), old_script);

    r = run({"board.ins", "locked/out.cmd"}, how);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(work("locked/out.cmd")), board_script);
    ASSERT_EQ(stat(work("locked/out.cmd").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "copied over, not replaced";
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(work("locked")))
        ++entries;
    EXPECT_EQ(entries, 1u);

    // While another run copies over the script, a signal still ends the
    // run, and the script is as it was.
    write_file(work("locked/out.cmd"), old_script);
    const int held = open(work("locked/out.cmd").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const pid_t pid = start({"board.ins", "locked/out.cmd"}, how);
    for (int tries = 0; tries < 10000 && !waits_for_lock(pid); ++tries)
        usleep(1000);
    EXPECT_TRUE(waits_for_lock(pid)) << "the run never waited for the other's copy";
    kill(pid, SIGTERM);
    int wait_status = 0;
    pid_t ended = 0;
    for (int waited = 0; waited < 100 && ended == 0; ++waited, usleep(50 * 1000))
        ended = waitpid(pid, &wait_status, WNOHANG);
    close(held);
    if (ended == 0)
        waitpid(pid, &wait_status, 0);
    EXPECT_NE(ended, 0) << "the signal did not end a run that waits for another's copy";
    EXPECT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGTERM);
    EXPECT_EQ(read_file(work("locked/out.cmd")), old_script);
    chmod(work("locked").c_str(), 0755);
}

// A script that none of its permission bits lets anyone write is refused
// and kept, by root too, whom the system would let write it; one that
// only its owner may write is root's to replace, as it is its owner's.
TEST_F(PosixCli, AReadOnlyScriptIsRefusedAndKept)
{
    write_file(work("board.ins"), board);
    const std::string refused = "Can't open output file \n: Permission denied\nzirk: \"ro.cmd\": the script is read-only, "
                                "and zirk keeps it: make it writable to replace it\n";
    std::vector<std::pair<std::string, launch>> users = {{"the user running the test", {}}};
    if (is_root()) {
        if (const std::string why = cannot_run_as(OTHER_USER); why.empty()) {
            chmod(dir.c_str(), 0755);
            chmod(work("").c_str(), 0777);
            users.push_back({"another user", {.user = OTHER_USER}});
        }
    }
    for (const auto &[who, how] : users) {
        for (const mode_t mode : std::initializer_list<mode_t>{0444, 0400, 0000}) {
            write_file(work("ro.cmd"), old_script);
            chmod(work("ro.cmd").c_str(), mode);
            const run_result r = run({"board.ins", "ro.cmd"}, how);
            EXPECT_EQ(r.status, 2) << who << ", mode " << mode;
            EXPECT_EQ(r.err, refused) << who << ", mode " << mode;
            chmod(work("ro.cmd").c_str(), 0644);
            EXPECT_EQ(files(), listing({{"board.ins", board}, {"ro.cmd", old_script}})) << who << ", mode " << mode;
        }
    }
    if (is_root()) {
        // Another user's script that only its owner may write: root
        // replaces it, as that user would.
        write_file(work("ro.cmd"), old_script);
        ASSERT_EQ(chown(work("ro.cmd").c_str(), OTHER_USER, OTHER_USER), 0);
        chmod(work("ro.cmd").c_str(), 0600);
        EXPECT_EQ(run({"board.ins", "ro.cmd"}).status, 0);
        EXPECT_EQ(read_file(work("ro.cmd")), board_script);
    }
}

TEST_F(Cli, TheScriptKeepsItsGroupAndExtendedAttributes)
{
    if (windows_build() || !is_root())
        GTEST_SKIP() << "needs root, to run as another user";
    if (const std::string why = cannot_run_as(OTHER_USER); !why.empty())
        GTEST_SKIP() << why;
    chmod(dir.c_str(), 0755);
    chmod(work("").c_str(), 0777);
    write_file(work("board.ins"), board);
    write_file(work("out.cmd"), old_script);
    // Owned by root, in a group the other user is in: the owner cannot be
    // kept by that user, the group can.
    ASSERT_EQ(chown(work("out.cmd").c_str(), 0, OTHER_GROUP), 0);
    chmod(work("out.cmd").c_str(), 0664);
    const bool attributes = setxattr(work("out.cmd").c_str(), "user.zirk", "kept", 4, 0) == 0;
    run_result r = run({"board.ins", "out.cmd"}, {.user = OTHER_USER, .groups = {OTHER_GROUP}});
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat(work("out.cmd").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, OTHER_USER);
    EXPECT_EQ(st.st_gid, OTHER_GROUP);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    if (attributes) {
        char value[8] = {};
        EXPECT_EQ(getxattr(work("out.cmd").c_str(), "user.zirk", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
}

TEST_F(Cli, ALinkPlantedInAStickyFolderIsNotFollowed)
{
    if (windows_build() || !is_root())
        GTEST_SKIP() << "needs root, to give the link another owner";
    write_file(work("board.ins"), board);
    write_file(dir / "precious", old_script);
    fs::create_directory(work("shared"));
    chmod(work("shared").c_str(), 01777);
    fs::create_symlink(dir / "precious", work("shared/zirk.cmd"));
    ASSERT_EQ(lchown(work("shared/zirk.cmd").c_str(), OTHER_USER, OTHER_USER), 0);
    run_result r = run({"board.ins", "shared/zirk.cmd"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Can't open output file \n: Permission denied\nzirk: \"shared/zirk.cmd\": the script\n");
    EXPECT_EQ(read_file(dir / "precious"), old_script);
    EXPECT_TRUE(fs::is_symlink(work("shared/zirk.cmd")));

    // The folder's owner's links are followed, as the system follows them.
    ASSERT_EQ(lchown(work("shared/zirk.cmd").c_str(), 0, 0), 0);
    EXPECT_EQ(run({"board.ins", "shared/zirk.cmd"}).status, 0);
    EXPECT_EQ(read_file(dir / "precious"), board_script);
}

TEST_F(Cli, AFilePlantedInAStickyFolderIsNotWrittenInto)
{
    if (windows_build() || !is_root())
        GTEST_SKIP() << "needs root, to run as a third user";
    if (const std::string why = cannot_run_as(OTHER_USER + 100); !why.empty())
        GTEST_SKIP() << why;
    write_file(work("board.ins"), board);
    fs::create_directory(work("shared"));
    chmod(dir.c_str(), 0755);
    chmod(work("").c_str(), 0755);
    chmod(work("board.ins").c_str(), 0644);
    chmod(work("shared").c_str(), 01777);
    write_file(work("shared/zirk.cmd"), old_script);
    ASSERT_EQ(chown(work("shared/zirk.cmd").c_str(), OTHER_USER, OTHER_USER), 0);
    chmod(work("shared/zirk.cmd").c_str(), 0666);
    run_result r = run({"board.ins", "shared/zirk.cmd"}, {.user = OTHER_USER + 100});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Can't open output file \n: Permission denied\nzirk: \"shared/zirk.cmd\": the script\n");
    EXPECT_EQ(read_file(work("shared/zirk.cmd")), old_script);
}

TEST_F(Cli, AScriptMountedOverItsNameIsCopiedOver)
{
    if (windows_build() || !is_root() || std::system("unshare -m true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs a mount namespace of its own";
    write_file(work("board.ins"), board);
    write_file(work("zirk.cmd"), old_script);
    write_file(work("mounted.cmd"), old_script);
    const std::vector<std::string> mounting = {"unshare", "-m", "sh", "-c",
                                               "mount --bind mounted.cmd zirk.cmd && exec \"$0\" \"$@\""};
    run_result r = run({"board.ins"}, {.wrapper = mounting});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(work("mounted.cmd")), board_script);
    EXPECT_EQ(read_file(work("zirk.cmd")), old_script);
}

TEST_F(PosixCli, NamesThatCannotBeWrittenAreRefusedBeforeAnyWork)
{
    write_file(work("board.ins"), board);
    fs::create_symlink("loop.b", work("loop.a"));
    fs::create_symlink("loop.a", work("loop.b"));
    struct refused {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    for (const refused &c : std::vector<refused>{
             {{"board.ins", ""}, 2, "Can't open output file \n: No such file or directory\nzirk: \"\": the script\n"},
             {{"board.ins", "loop.a"}, 2,
              "Can't open output file \n: Too many levels of symbolic links\nzirk: \"loop.a\": the script\n"},
             {{"board.ins", "board.ins/x.cmd"}, 2,
              "Can't open output file \n: Not a directory\nzirk: \"board.ins/x.cmd\": \"board.ins\" is no folder\n"},
             {{"--preview"}, 1,
              "Can't use the command line \n: --preview needs the picture's file name after it (see zirk --help)\n"},
             {{"--preview", "--strict", "board.ins"}, 1,
              "Can't use the command line \n: --preview needs the picture's file name after it (see zirk --help)\n"},
         }) {
        run_result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_EQ(r.err, c.err) << c.args.back();
        EXPECT_TRUE(fs::is_symlink(work("loop.a")) && fs::is_symlink(work("loop.b")));
        EXPECT_FALSE(fs::exists(work("zirk.cmd")));
    }
}

TEST_F(Cli, StrictStillTellsAPictureThatCannotBeWritten)
{
    write_file(work("w.ins"), warned_board);
    run_result r = run({"--strict", "--preview", "none/w.svg", "w.ins"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "w.ins:2:4: warning: X \"1.5\" is read as 1\n"
                     "Can't write preview file \n: No such file or directory\n"
                     "zirk: \"none/w.svg\": the folder \"none\" does not exist\n"
                     "Placement file gave warnings \n: 1 warning, and --strict fails the run for any; no script is "
                     "written\n");
}

TEST_F(PosixCli, StrictOnAStreamSaysNothingOfAScriptKept)
{
    // The script went to the stream as the pass went: no previous script
    // is kept there, and none is left unwritten.
    write_file(work("w.ins"), warned_board);
    const run_result r = run({"--strict", "w.ins", "/dev/stdout"});
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(r.err.ends_with("Placement file gave warnings \n: 1 warning, and --strict fails the run for any\n"))
        << r.err;
}

TEST_F(PosixCli, ClosedStandardDescriptorsNeverReceiveTheScript)
{
    write_file(work("warn.ins"), warned_board);
    for (const std::vector<int> &closed : {std::vector<int>{0, 1, 2}, {1, 2}, {2}, {0}}) {
        fs::remove(work("a.cmd"));
        run_result r = run({"warn.ins", "a.cmd"}, {.closed_fds = closed});
        EXPECT_EQ(r.status, 0) << closed.size();
        EXPECT_EQ(read_file(work("a.cmd")), conversion_cases::script_of({"TOP", "B1 1 2 "})) << closed.size();
    }
}

TEST_F(PosixCli, AnOutputThatIsStandardOutputGetsNoConsoleLines)
{
    write_file(work("board.ins"), board);
    run_result r = run({"board.ins", "/dev/stdout"}, {.stdout_to = "b.cmd"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(work("b.cmd")), board_script);
    EXPECT_EQ(r.err, banner + " Done ..  Output: /dev/stdout \n");

    r = run({"--preview", "/dev/stdout", "board.ins", "out.cmd"}, {.stdout_to = "b.svg"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(read_file(work("b.svg")).starts_with("<?xml"));
    EXPECT_EQ(r.err, banner + " Done ..  Output: out.cmd \n");
}

TEST_F(PosixCli, ALinkAndTheScriptsModeAreKept)
{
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

TEST_F(PosixCli, AScriptThatIsNoRegularFileIsWrittenAsItIs)
{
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

    // Standard output as the script, into a pipe: the script alone, the
    // console lines on standard error.
    const std::string command =
        "cd '" + work("").string() + "' && '" + zirk_under_test() + "' board.ins /dev/stdout 2>/dev/null";
    FILE *piped = popen(command.c_str(), "r");
    ASSERT_NE(piped, nullptr);
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, piped)) > 0;)
        out.append(buf, n);
    EXPECT_EQ(pclose(piped), 0);
    EXPECT_EQ(out, board_script);
}

// How many new files beside the script are there now.
std::size_t new_files(const fs::path &folder)
{
    std::size_t count = 0;
    for (const auto &entry : fs::directory_iterator(folder))
        count += entry.path().filename().string().starts_with(".");
    return count;
}

// A run held open: zirk converting from a FIFO whose writing end the test
// keeps, with part of a board written and no end marker, so that it waits
// for more, its new script open, until the test writes the rest or a
// signal ends it.
struct held_run {
    pid_t pid = -1;
    int feed = -1;             // the FIFO's writing end
    std::size_t records = 0;   // written so far, each "C1 12345 67890"
};

// Starts the held run. zirk opens its new script before it reads the
// placement file, and the part written is more than the FIFO holds: once
// it is all written, zirk has read some of it, and its new script is
// there.
held_run start_held_run(Cli &cli, const std::vector<std::string> &args, const launch &how)
{
    held_run run;
    fs::remove(cli.work("slow.ins"));
    if (mkfifo(cli.work("slow.ins").c_str(), 0600) != 0)
        return run;
    run.pid = cli.start(args, how);
    run.feed = open_fifo_feed(cli.work("slow.ins"), run.pid);
    if (run.feed < 0) {
        // A run that never opened its input is no run held.
        kill(run.pid, SIGKILL);
        waitpid(run.pid, nullptr, 0);
        run.pid = -1;
        return run;
    }
    long room = 64 * 1024;
#ifdef F_GETPIPE_SZ
    room = fcntl(run.feed, F_GETPIPE_SZ);
#endif
    std::string part = "$SMD-TOP\n";
    for (; part.size() <= 2 * static_cast<std::size_t>(room); ++run.records)
        part += "C1 12345 67890\n";
    // A zirk that ended before reading must fail the test, not end it.
    const auto previous = signal(SIGPIPE, SIG_IGN);
    for (std::size_t written = 0; written < part.size();) {
        const ssize_t n = write(run.feed, part.data() + written, part.size() - written);
        if (n <= 0) {
            run.pid = -1;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    signal(SIGPIPE, previous);
    return run;
}

// Waits for a signalled held run to end and returns its wait status. A
// run that the signal does not end within seconds is let go, its board
// ended, so that the test fails instead of waiting for ever.
int end_of(held_run &run)
{
    int wait_status = 0;
    pid_t ended = 0;
    for (int waited = 0; waited < 10000 && (ended = waitpid(run.pid, &wait_status, WNOHANG)) == 0; ++waited)
        usleep(1000);
    close(run.feed);
    if (ended == 0) {
        ADD_FAILURE() << "the signal did not end the run";
        waitpid(run.pid, &wait_status, 0);
    }
    return wait_status;
}

TEST_F(PosixCli, SignalsRemoveTheNewScriptAndEndTheRunAsTheSignalWould)
{
    struct signalled {
        int signal_number;
        std::string script;
    };
    for (const signalled &c : {signalled{SIGINT, "zirk.cmd"}, {SIGTERM, "zirk.cmd"}, {SIGHUP, "zirk.cmd"},
                               {SIGQUIT, "zirk.cmd"}, {SIGUSR1, "zirk.cmd"}, {SIGUSR2, "zirk.cmd"},
                               {SIGALRM, "zirk.cmd"}, {SIGINT, long_script_name}}) {
        write_file(work(c.script), old_script);
        held_run run = start_held_run(*this, {"slow.ins", c.script}, {});
        ASSERT_GT(run.pid, 0);
        EXPECT_EQ(new_files(work("")), 1u) << "no new script while converting";
        // The run cannot end before the signal: it waits for the rest of
        // the board, which never comes.
        kill(run.pid, c.signal_number);
        const int wait_status = end_of(run);
        EXPECT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == c.signal_number) << c.signal_number;
        EXPECT_EQ(new_files(work("")), 0u) << c.signal_number;
        EXPECT_EQ(read_file(work(c.script)), old_script) << c.signal_number;
        fs::remove(work(c.script));
    }
}

TEST_F(PosixCli, ASignalIgnoredAtStartStaysIgnored)
{
    const held_run run = start_held_run(*this, {"slow.ins", "out.cmd"}, {.ignored_signals = {SIGHUP}});
    ASSERT_GT(run.pid, 0);
    // Ignored, the signal is dropped as it is sent; caught, it would
    // end the run before it reads the end marker written after it.
    kill(run.pid, SIGHUP);
    const std::string rest = "$END\n";
    EXPECT_EQ(write(run.feed, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    close(run.feed);
    run_result r = finish(run.pid);
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> body = {"TOP"};
    body.insert(body.end(), run.records, "B1 12345 67890 ");
    EXPECT_EQ(print_of(read_file(work("out.cmd"))), print_of(conversion_cases::script_of(body)))
        << "not the whole script";
}

TEST_F(PosixCli, ABackupNamedAfterAScriptAnotherRunReplacedStopsNoRun)
{
    // The run plans out.cmd, then another run replaces it: the planned
    // file is gone, and its number may be another file's, whose copy over
    // has a backup of that number. Only a backup of the file at the name
    // when the run replaces it is this script's.
    const fs::path temporary = dir / "tmp";
    fs::create_directory(temporary);
    write_file(work("out.cmd"), old_script);
    struct stat planned {};
    ASSERT_EQ(stat(work("out.cmd").c_str(), &planned), 0);
    held_run held = start_held_run(*this, {"slow.ins", "out.cmd"}, {.wrapper = {"env", "TMPDIR=" + temporary.string()}});
    ASSERT_GT(held.pid, 0);
    write_file(work("board.ins"), board);
    ASSERT_EQ(run({"-q", "board.ins", "out.cmd"}).status, 0);
    char backup[64];
    std::snprintf(backup, sizeof backup, "zirk-backup-%llx-%llx", static_cast<unsigned long long>(planned.st_dev),
                  static_cast<unsigned long long>(planned.st_ino));
    write_file(temporary / backup, old_script);
    ASSERT_EQ(write(held.feed, "$END\n", 5), 5);
    close(held.feed);
    const run_result r = finish(held.pid);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> body = {"TOP"};
    body.insert(body.end(), held.records, "B1 12345 67890 ");
    EXPECT_EQ(print_of(read_file(work("out.cmd"))), print_of(conversion_cases::script_of(body)));
}

TEST_F(PosixCli, RunsAtOnceOnOneScriptEachLeaveAWholeScript)
{
    std::string other = "$SMD-BOTTOM\n";
    for (int i = 0; i < 20000; ++i)
        other += "C2 -765 4321\n";
    write_file(work("big.ins"), big_board());
    write_file(work("other.ins"), other + "$END\n");
    for (const std::string &name : {std::string("both.cmd"), long_script_name}) {
        const std::string one = [&] {
            EXPECT_EQ(run({"big.ins", "one.cmd"}).status, 0);
            return read_file(work("one.cmd"));
        }();
        const std::string two = [&] {
            EXPECT_EQ(run({"other.ins", "two.cmd"}).status, 0);
            return read_file(work("two.cmd"));
        }();
        for (int pair = 0; pair < 20; ++pair) {
            pid_t a = start({"big.ins", name}), b = start({"other.ins", name});
            int status_a = 0, status_b = 0;
            waitpid(a, &status_a, 0);
            waitpid(b, &status_b, 0);
            EXPECT_TRUE(WIFEXITED(status_a) && WEXITSTATUS(status_a) == 0 && WIFEXITED(status_b) &&
                        WEXITSTATUS(status_b) == 0);
            const std::string both = read_file(work(name));
            EXPECT_TRUE(both == one || both == two) << "pair " << pair << ": a script of neither run";
        }
    }
}

TEST_F(PosixCli, AClosedStandardOutputEndsNoRun)
{
    write_file(work("board.ins"), board);
    run_result r = run({"board.ins", "out.cmd"}, {.closed_pipe_out = true});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(work("out.cmd")), board_script);
}

}  // namespace
