// What zirk never loses, through the built program: the previous script
// while the new one is copied over it (a fault at any step of the copy, a
// run killed during it, a full file system without fallocate), while
// other runs replace it, and whenever the names or the streams given
// point at a placement file, at the script itself, or at a log.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <iostream>

#include "cli_fixture.h"
#include "conversion_cases.h"
#include "formats.h"
#include "output_files.h"

namespace {

using namespace cli;

// A sanitized build under a tracer: no leak check, which cannot work
// there, and no symbolizer, which a failed write may leave waiting.
const std::string sanitizer_options = "ASAN_OPTIONS=detect_leaks=0:symbolize=0";

// The user the copying runs are made as: the folder of the script is not
// theirs to write, the script is.
constexpr uid_t COPYING_USER = 4242;

bool strace_works()
{
    static const bool works = std::system("strace -o /dev/null true >/dev/null 2>&1") == 0;
    return works;
}

const std::string warned_board = "$SMD-TOP\nC1 1.5 2\n$END\n";

// A placement file of n records, each of the given text.
std::string board_of(int n, const std::string &record = "C1 12345 67890\n")
{
    std::string text = "$SMD-TOP\n";
    for (int i = 0; i < n; ++i)
        text += record;
    return text + "$END\n";
}

// A previous script of n lines, each telling its number.
std::string old_script_of(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "an earlier line " + std::to_string(i) + "\r\n";
    return text;
}

// The writes of the backup of text, which the copy makes a block at a time.
int backup_writes_of(const std::string &text)
{
    return static_cast<int>((text.size() + COPY_BLOCK_BYTES - 1) / COPY_BLOCK_BYTES);
}

// How a script comes to be copied over: in a folder the copying user may
// not write, or mounted over its name (a bind mount), which root copies
// over too.
enum class copy_setup { unwritable_folder, bind_mount };

// The script is copied over: locked/out.cmd in a folder only root may
// write, the script the copying user's to write, or bound.cmd, mounted
// from mounted.cmd in a mount namespace of the run's own; and a temporary
// folder of the test's own, so that its backups can be looked for.
class CopyOver : public Cli {
protected:
    fs::path temporary;
    copy_setup setup = copy_setup::unwritable_folder;

    void SetUp() override
    {
        Cli::SetUp();
        if (windows_build() || geteuid() != 0)
            GTEST_SKIP() << "needs root, to run zirk as a user who may not write the script's folder";
        if (std::system("command -v setpriv >/dev/null") != 0)
            GTEST_SKIP() << "needs setpriv, to run zirk as another user";
        if (const std::string why = cannot_run_as(COPYING_USER); !why.empty())
            GTEST_SKIP() << why;
        chmod(dir.c_str(), 0755);
        chmod(work("").c_str(), 0755);
        fs::create_directory(work("locked"));
        temporary = dir / "tmp";
        fs::create_directory(temporary);
        chmod(temporary.c_str(), 0777);
    }

    void TearDown() override
    {
        if (fs::exists(work("locked")))
            chmod(work("locked").c_str(), 0755);
        remove_notes_of_this_test();
        Cli::TearDown();
    }

    // The notes that runs with this test's temporary folder left in the
    // folder every run looks in, for backups that went with the folder.
    void remove_notes_of_this_test() const
    {
        std::error_code failed;
        for (const auto &entry : fs::directory_iterator("/var/tmp", failed))
            if (entry.path().filename().string().starts_with("zirk-backup-") &&
                fs::symlink_status(entry.path(), failed).type() == fs::file_type::regular &&
                read_file(entry.path()).starts_with(dir.string() + "/"))
                fs::remove(entry.path(), failed);
    }

    // Whether this setup can be made here: a bind mount needs a mount
    // namespace of the test's own.
    std::string cannot_set_up() const
    {
        if (setup == copy_setup::bind_mount && std::system("unshare -m true >/dev/null 2>&1") != 0)
            return "needs a mount namespace of its own, to mount the script over its name";
        return {};
    }

    // The file that holds the script the runs copy over.
    fs::path script_file() const
    {
        return setup == copy_setup::bind_mount ? work("mounted.cmd") : work("locked/out.cmd");
    }

    void put_script(const std::string &text)
    {
        if (setup == copy_setup::bind_mount) {
            write_file(work("mounted.cmd"), text);
            write_file(work("bound.cmd"), "the name's own file\r\n");
            return;
        }
        chmod(work("locked").c_str(), 0755);
        write_file(work("locked/out.cmd"), text);
        chmod(work("locked/out.cmd").c_str(), 0666);
        chmod(work("locked").c_str(), 0555);
    }

    void put_input(const std::string &name, const std::string &text)
    {
        write_file(work(name), text);
        chmod(work(name).c_str(), 0644);
    }

    // What a run copying over the script is started through, after first
    // (a tracer): the environment with TMPDIR as given ("": none), and the
    // copying user or the mount.
    std::vector<std::string> copying(std::vector<std::string> first = {}, std::optional<std::string> tmpdir = {}) const
    {
        std::vector<std::string> wrapper;
        if (setup == copy_setup::bind_mount)
            wrapper = {"unshare", "-m", "sh", "-c", "mount --bind mounted.cmd bound.cmd && exec \"$0\" \"$@\""};
        wrapper.insert(wrapper.end(), first.begin(), first.end());
        const std::string folder = tmpdir.value_or(temporary.string());
        for (const std::string &arg : {std::string("env"), std::string("-u"), std::string("TMPDIR"), sanitizer_options})
            wrapper.push_back(arg);
        if (!folder.empty())
            wrapper.push_back("TMPDIR=" + folder);
        if (setup == copy_setup::unwritable_folder)
            for (const std::string &arg : {std::string("setpriv"), std::string("--reuid"), std::to_string(COPYING_USER),
                                           std::string("--regid"), std::to_string(COPYING_USER),
                                           std::string("--clear-groups")})
                wrapper.push_back(arg);
        return wrapper;
    }

    // The script's name as the runs give it.
    std::string script_name() const { return setup == copy_setup::bind_mount ? "bound.cmd" : "locked/out.cmd"; }

    // Runs zirk on the input, copying over the script, through first (a
    // tracer), with TMPDIR as given.
    run_result copy(std::vector<std::string> first = {}, const std::string &input = "in.ins",
                    std::optional<std::string> tmpdir = {})
    {
        return run({"-q", input, script_name()}, {.wrapper = copying(std::move(first), std::move(tmpdir))});
    }

    std::size_t backups() const
    {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto &entry : fs::directory_iterator(temporary))
            ++count;
        return count;
    }
};

// The sizes a copy is tried with: the new script shorter than the previous
// one, and longer, so that both the cut and the room past the old end are
// made; each more than one block of the copy.
struct copy_sizes {
    const char *what;
    int new_records, old_lines;
};

const copy_sizes sizes[] = {{"shorter", 5000, 20000}, {"longer", 20000, 2000}};

// A fault of one system call at each of its calls in turn.
struct copy_fault {
    const char *call;
    const char *error;
    bool reaches_overwrite;  // whether some call of it comes after the first overwritten byte
    // 0: every call is tried; else only the last ones, for a call that the
    // loader and the programs that start zirk make most of, as close.
    int last_calls = 0;
};

const copy_fault faults[] = {
    {"pwrite64", "EIO", true},   {"pwrite64", "ENOSPC", true}, {"pread64", "EIO", true},
    {"ftruncate", "EIO", true},  {"fallocate", "EIO", false}, {"fallocate", "ENOSPC", false},
    {"fsync", "EIO", true},      {"write", "ENOSPC", false},   {"close", "EIO", false, 12},
    {"renameat", "EIO", false},  {"flock", "EIO", false},
};

class CopyOverFault : public CopyOver,
                      public ::testing::WithParamInterface<std::tuple<copy_fault, copy_sizes, copy_setup>> {};

// Each run that fails says what became of the previous script, and says
// the truth: kept or restored, it is there byte for byte. The runs are
// counted by outcome and the counts printed, for the record.
TEST_P(CopyOverFault, AtEveryCallLeavesThePreviousScriptOrTheWholeNewOne)
{
    const auto &[fault, size, how] = GetParam();
    setup = how;
    if (!strace_works())
        GTEST_SKIP() << "strace is not installed or may not trace here";
    if (const std::string why = cannot_set_up(); !why.empty())
        GTEST_SKIP() << why;
    put_input("in.ins", board_of(size.new_records));
    const std::string previous = old_script_of(size.old_lines);
    put_script(previous);
    ASSERT_EQ(copy().status, 0);
    const std::string fresh = read_file(script_file());
    ASSERT_NE(fresh, previous);

    put_script(previous);
    ASSERT_EQ(copy({"strace", "-f", "-o", (dir / "trace").string(), "-e", std::string("trace=") + fault.call}).status,
              0);
    std::istringstream trace(read_file(dir / "trace"));
    int calls = 0;
    for (std::string line; std::getline(trace, line);)
        calls += line.find(std::string(" ") + fault.call + "(") != std::string::npos;
    ASSERT_GT(calls, 0);

    int tried = 0, whole_new = 0, kept = 0, restored = 0, not_begun_runs = 0;
    for (int when = fault.last_calls == 0 ? 1 : std::max(1, calls - fault.last_calls + 1); when <= calls; ++when) {
        put_script(previous);
        run_result r = copy({"strace", "-f", "-o", "/dev/null", "-e",
                             std::string("inject=") + fault.call + ":error=" + fault.error + ":when=" +
                                 std::to_string(when)});
        ++tried;
        const std::string now = read_file(script_file());
        if (r.status == 0) {
            EXPECT_TRUE(now == fresh) << "call " << when << ": status 0 without the whole new script";
            whole_new += now == fresh;
        } else {
            EXPECT_TRUE(now == previous) << "call " << when << ": the previous script is damaged\n" << r.err;
            // A fault while the system loads a program, or while a
            // sanitizer's runtime starts, ends it before it begins.
            const bool not_begun = r.err.find("error while loading shared libraries") != std::string::npos ||
                                   r.err.find("Sanitizer: CHECK failed") != std::string::npos;
            EXPECT_TRUE(not_begun || r.status == 2) << r.err;
            not_begun_runs += not_begun;
            const bool says_kept = r.err.ends_with(": the script; the previous script is kept\n");
            const bool says_restored = r.err.ends_with(": the script; the previous script was restored\n");
            EXPECT_TRUE(not_begun || says_kept || says_restored)
                << "call " << when << ": no word of what became of the previous script\n" << r.err;
            kept += says_kept && now == previous;
            restored += says_restored && now == previous;
        }
        EXPECT_EQ(backups(), 0u) << "call " << when << ": a backup stayed";
    }
    EXPECT_TRUE(!fault.reaches_overwrite || restored > 0) << "no fault came after the first overwritten byte";
    EXPECT_EQ(tried, whole_new + kept + restored + not_begun_runs);
    std::printf("[   runs   ] %s %s, %s, %s: %d injected, %d whole new script, %d previous kept, %d restored, "
                "%d not begun\n",
                fault.call, fault.error, size.what, how == copy_setup::bind_mount ? "bind mount" : "unwritable folder",
                tried, whole_new, kept, restored, not_begun_runs);
}

INSTANTIATE_TEST_SUITE_P(Cli, CopyOverFault,
                         ::testing::Combine(::testing::ValuesIn(faults), ::testing::ValuesIn(sizes),
                                            ::testing::Values(copy_setup::unwritable_folder, copy_setup::bind_mount)),
                         [](const auto &row) {
                             return std::string(std::get<0>(row.param).call) + "_" + std::get<0>(row.param).error +
                                    "_" + std::get<1>(row.param).what +
                                    (std::get<2>(row.param) == copy_setup::bind_mount ? "_bind_mount" : "");
                         });

TEST_F(CopyOver, AFailureWhileTheBackupIsPutBackNamesItAndTheNextRunFindsIt)
{
    if (!strace_works())
        GTEST_SKIP() << "strace is not installed or may not trace here";
    const std::string previous = old_script_of(20000);
    put_input("in.ins", board_of(20000));
    put_script(previous);
    // Every write of the script from the third block on fails: the first
    // overwrites, and putting the backup back fails as well.
    const int backup_writes = backup_writes_of(previous);
    run_result r = copy({"strace", "-f", "-o", "/dev/null", "-e",
                         "inject=pwrite64:error=EIO:when=" + std::to_string(backup_writes + 2) + "+"});
    EXPECT_EQ(r.status, 2);
    ASSERT_EQ(backups(), 1u);
    const fs::path backup = fs::directory_iterator(temporary)->path();
    EXPECT_EQ(read_file(backup), previous);
    EXPECT_EQ(r.err, "Can't write output file \n: Input/output error\nzirk: \"locked/out.cmd\": the script is damaged: "
                     "the previous script is kept in \"" + backup.string() + "\": restore it with cp '" + backup.string() +
                         "' 'locked/out.cmd', then remove the backup\n");

    const std::string damaged = read_file(work("locked/out.cmd"));
    r = copy();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Can't write output file \n: a backup of it is kept, left by a copy over it that did not end\n"
                     "zirk: \"locked/out.cmd\": the script: a copy over it did not end, and the previous script may be "
                     "whole only in \"" + backup.string() + "\": if the script is not whole, restore it with cp '" +
                         backup.string() + "' 'locked/out.cmd'; once it is, remove the backup\n");
    EXPECT_EQ(read_file(work("locked/out.cmd")), damaged);
    EXPECT_EQ(read_file(backup), previous);
}

// When the file at path was made, in ns since 1970, and its bytes last
// changed; birth 0 where the system does not say when it was made.
struct file_times {
    std::int64_t birth = 0, modified = 0;
};

file_times times_of(const fs::path &path)
{
    struct statx st {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &st) != 0)
        return {};
    const auto ns = [](const statx_timestamp &t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
    return {st.stx_mask & STATX_BTIME ? ns(st.stx_btime) : 0, ns(st.stx_mtime)};
}

TEST_F(CopyOver, ARunKilledDuringTheCopyLeavesTheBackupThatTheNextRunNames)
{
    if (!strace_works())
        GTEST_SKIP() << "strace is not installed or may not trace here";
    const std::string previous = old_script_of(20000);
    put_input("in.ins", board_of(20000));
    put_script(previous);
    // Killed at the second write over the old bytes: the script is the new
    // one's start and the previous one's tail.
    const int backup_writes = backup_writes_of(previous);
    const pid_t pid = start({"-q", "in.ins", "locked/out.cmd"},
                            {.wrapper = {"strace", "-f", "-o", "/dev/null", "-e",
                                         "inject=pwrite64:signal=SIGKILL:when=" + std::to_string(backup_writes + 2),
                                         "env", "TMPDIR=" + temporary.string(), sanitizer_options, "setpriv", "--reuid",
                                         std::to_string(COPYING_USER), "--regid", std::to_string(COPYING_USER),
                                         "--clear-groups"}});
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    const std::string damaged = read_file(work("locked/out.cmd"));
    EXPECT_NE(damaged, previous);
    ASSERT_EQ(backups(), 1u) << "no backup after the kill";
    const fs::path backup = fs::directory_iterator(temporary)->path();
    EXPECT_EQ(read_file(backup), previous);
    // The backup has the time the script was made, which tells it from a
    // later file of the same number.
    if (const std::int64_t born = times_of(work("locked/out.cmd")).birth; born != 0) {
        EXPECT_EQ(times_of(backup).modified, born);
    }

    run_result r = copy();
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("\"" + backup.string() + "\""), std::string::npos) << r.err;
    EXPECT_EQ(read_file(work("locked/out.cmd")), damaged);
    EXPECT_EQ(read_file(backup), previous);

    // Once the user has removed it, the script is copied over again.
    fs::remove(backup);
    r = copy();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(backups(), 0u);
}

// The name a backup of the file at path takes, after its identity.
std::string backup_name_of(const fs::path &path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    char name[64];
    std::snprintf(name, sizeof name, "zirk-backup-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return name;
}

// A backup under the script's name whose time is more than two seconds
// before the script was made was left by a copy over an earlier file of
// that number, since removed: it stops no run, and is named on standard
// error as one that may be removed. One of the script's own time, or
// later, or a second before it (a file system may keep times to the
// second), stops the run as ever. The backup is root's, trusted.
TEST_F(CopyOver, ABackupOfAFileMadeBeforeTheScriptStopsNoRunAndIsNamed)
{
    put_input("in.ins", board_of(10));
    put_script(old_script_of(10));
    const std::int64_t born = times_of(work("locked/out.cmd")).birth;
    if (born == 0)
        GTEST_SKIP() << "the file system does not say when a file was made";
    const std::string replaced = conversion_cases::script_of([] {
        std::vector<std::string> body = {"TOP"};
        body.insert(body.end(), 10, "B1 12345 67890 ");
        return body;
    }());
    constexpr std::int64_t SECOND = 1000000000;
    const struct {
        std::int64_t backup_time;  // against the script's birth
        bool stale;
    } cases[] = {{-3600 * SECOND, true}, {-3 * SECOND, true}, {-SECOND, false}, {0, false}, {60 * SECOND, false}};
    for (const auto &c : cases) {
        const std::string shown = "backup at " + std::to_string(c.backup_time / SECOND) + " s";
        put_script(old_script_of(10));
        ASSERT_EQ(times_of(work("locked/out.cmd")).birth, born) << shown;
        const fs::path backup = temporary / backup_name_of(work("locked/out.cmd"));
        write_file(backup, "an earlier file's script\r\n");
        const std::int64_t when = born + c.backup_time;
        const struct timespec times[2] = {{0, UTIME_OMIT},
                                          {static_cast<time_t>(when / SECOND), static_cast<long>(when % SECOND)}};
        ASSERT_EQ(utimensat(AT_FDCWD, backup.c_str(), times, 0), 0) << shown;
        const run_result r = copy();
        if (c.stale) {
            EXPECT_EQ(r.status, 0) << shown << ": " << r.err;
            EXPECT_EQ(r.err, "zirk: \"" + backup.string() +
                                 "\": a backup left by a copy over a file that no longer exists, which had the number "
                                 "of \"locked/out.cmd\", the script; it is not the new file's, stops no run and may be "
                                 "removed\n")
                << shown;
            EXPECT_EQ(read_file(work("locked/out.cmd")), replaced) << shown;
            EXPECT_EQ(backups(), 0u) << shown;
        } else {
            EXPECT_EQ(r.status, 2) << shown << ": " << r.err;
            EXPECT_NE(r.err.find("\"" + backup.string() + "\""), std::string::npos) << shown << ": " << r.err;
            EXPECT_EQ(read_file(work("locked/out.cmd")), old_script_of(10)) << shown;
            EXPECT_EQ(read_file(backup), "an earlier file's script\r\n") << shown;
        }
        fs::remove(backup);
    }
}

// A run killed at each write of the backup, before any byte of the script
// is touched, leaves the script as it was and no backup under its name:
// only a partial one, which the next run removes before it copies.
TEST_F(CopyOver, ARunKilledWhileItWritesTheBackupLeavesNoBackupThatStopsTheNext)
{
    if (!strace_works())
        GTEST_SKIP() << "strace is not installed or may not trace here";
    const std::string previous = old_script_of(20000);
    put_input("in.ins", board_of(20000));
    put_script(previous);
    ASSERT_EQ(copy().status, 0);
    const std::string fresh = read_file(work("locked/out.cmd"));
    const int backup_writes = backup_writes_of(previous);
    ASSERT_GT(backup_writes, 2);
    int killed = 0;
    for (int when = 1; when <= backup_writes; ++when) {
        put_script(previous);
        const std::string name = backup_name_of(work("locked/out.cmd"));
        const pid_t pid = start({"-q", "in.ins", "locked/out.cmd"},
                                {.wrapper = copying({"strace", "-f", "-o", "/dev/null", "-e",
                                                     "inject=pwrite64:signal=SIGKILL:when=" + std::to_string(when)})});
        int wait_status = 0;
        waitpid(pid, &wait_status, 0);
        // strace ends as its tracee did.
        killed += WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGKILL;
        EXPECT_EQ(print_of(read_file(work("locked/out.cmd"))), print_of(previous)) << "write " << when;
        EXPECT_FALSE(fs::exists(temporary / name)) << "write " << when << ": a partial backup under the backup's name";
        EXPECT_TRUE(fs::exists(temporary / (name + ".partial"))) << "write " << when;

        const run_result r = copy();
        EXPECT_EQ(r.status, 0) << "write " << when << ": " << r.err;
        EXPECT_TRUE(read_file(work("locked/out.cmd")) == fresh) << "write " << when;
        EXPECT_EQ(backups(), 0u) << "write " << when;
    }
    EXPECT_EQ(killed, backup_writes) << "not every run was killed while it wrote the backup";
}

// SIGTERM or SIGINT at any write of the backup or of the copy is held
// until the copy has ended: the run then ends as the signal ends it, the
// whole new script in place and no backup left.
TEST_F(CopyOver, ASignalDuringTheCopyEndsTheRunOnceTheCopyIsWhole)
{
    if (!strace_works())
        GTEST_SKIP() << "strace is not installed or may not trace here";
    const std::string previous = old_script_of(20000);
    put_input("in.ins", board_of(5000));
    put_script(previous);
    ASSERT_EQ(copy().status, 0);
    const std::string fresh = read_file(work("locked/out.cmd"));
    const int writes = backup_writes_of(previous) + backup_writes_of(fresh);
    int ended = 0, tried = 0;
    for (const char *signal_name : {"SIGTERM", "SIGINT"}) {
        for (int when = 1; when <= writes; ++when, ++tried) {
            put_script(previous);
            const pid_t pid = start({"-q", "in.ins", "locked/out.cmd"},
                                    {.wrapper = copying({"strace", "-f", "-o", "/dev/null", "-e",
                                                         std::string("inject=pwrite64:signal=") + signal_name +
                                                             ":when=" + std::to_string(when)})});
            int wait_status = 0;
            waitpid(pid, &wait_status, 0);
            ended += WIFSIGNALED(wait_status);
            EXPECT_TRUE(read_file(work("locked/out.cmd")) == fresh) << signal_name << " at write " << when;
            EXPECT_EQ(backups(), 0u) << signal_name << " at write " << when;
        }
    }
    EXPECT_EQ(ended, tried) << "a run the signal did not end";
}

// A run killed while it copies over the script, with one TMPDIR or none,
// leaves a backup that every later run finds, with any other TMPDIR or
// none, whether it copies over the script or could replace it: each
// refuses, naming the backup and the command that restores it, which
// does. Without TMPDIR the backup is in /var/tmp, which a reboot keeps.
TEST_F(CopyOver, ABackupIsFoundWhateverTheTmpdirOfTheRunThatMadeIt)
{
    if (!strace_works())
        GTEST_SKIP() << "strace is not installed or may not trace here";
    if (access("/var/tmp", W_OK) != 0)
        GTEST_SKIP() << "needs /var/tmp, where a run without TMPDIR keeps its backup";
    const fs::path second = dir / "tmp2";
    fs::create_directory(second);
    chmod(second.c_str(), 0777);
    const std::string previous = old_script_of(20000);
    put_input("in.ins", board_of(20000));
    const struct {
        std::string killed_with, later_with;  // TMPDIR, "" for none
        fs::path backup_in;
    } cases[] = {{temporary.string(), second.string(), temporary},
                 {temporary.string(), "", temporary},
                 {"", temporary.string(), "/var/tmp"}};
    for (const auto &c : cases) {
        const std::string shown = "killed with TMPDIR=" + c.killed_with + ", later with TMPDIR=" + c.later_with;
        put_script(previous);
        const fs::path backup = c.backup_in / backup_name_of(work("locked/out.cmd"));
        const int backup_writes = backup_writes_of(previous);
        const pid_t pid = start({"-q", "in.ins", "locked/out.cmd"},
                                {.wrapper = copying({"strace", "-f", "-o", "/dev/null", "-e",
                                                     "inject=pwrite64:signal=SIGKILL:when=" +
                                                         std::to_string(backup_writes + 2)},
                                                    c.killed_with)});
        int wait_status = 0;
        waitpid(pid, &wait_status, 0);
        ASSERT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGKILL) << shown;
        const std::string damaged = read_file(work("locked/out.cmd"));
        ASSERT_NE(damaged, previous) << shown;
        ASSERT_EQ(print_of(read_file(backup)), print_of(previous)) << shown;

        // The copying user's run and root's, which could replace the script.
        const std::string restore = "cp '" + backup.string() + "' 'locked/out.cmd'";
        const std::vector<std::string> tmpdir =
            c.later_with.empty() ? std::vector<std::string>{"env", "-u", "TMPDIR"}
                                 : std::vector<std::string>{"env", "TMPDIR=" + c.later_with};
        for (const run_result &r : {copy({}, "in.ins", c.later_with), run({"-q", "in.ins", "locked/out.cmd"},
                                                                          {.wrapper = tmpdir})}) {
            EXPECT_EQ(r.status, 2) << shown;
            EXPECT_EQ(r.err, "Can't write output file \n: a backup of it is kept, left by a copy over it that did not "
                             "end\nzirk: \"locked/out.cmd\": the script: a copy over it did not end, and the previous "
                             "script may be whole only in \"" + backup.string() + "\": if the script is not whole, "
                             "restore it with " + restore + "; once it is, remove the backup\n")
                << shown;
            EXPECT_EQ(print_of(read_file(work("locked/out.cmd"))), print_of(damaged)) << shown;
        }
        // The command as the message gives it restores the script.
        EXPECT_EQ(std::system(("cd '" + work("").string() + "' && " + restore).c_str()), 0) << shown;
        EXPECT_EQ(print_of(read_file(work("locked/out.cmd"))), print_of(previous)) << shown;
        fs::remove(backup);
        const run_result r = copy({}, "in.ins", c.later_with);
        EXPECT_EQ(r.status, 0) << shown << ": " << r.err;
        EXPECT_EQ(backups(), 0u) << shown;
    }
}

// A backup or a note that a third user planted, in the temporary folder
// or in /var/tmp, open to all, is none of the run's: it stops no run, and
// no message offers to copy it over the script.
TEST_F(CopyOver, ABackupOrANotePlantedByAnotherUserStopsNoRun)
{
    if (access("/var/tmp", W_OK) != 0)
        GTEST_SKIP() << "needs /var/tmp, where the notes are";
    constexpr uid_t PLANTER = COPYING_USER + 101;
    put_input("in.ins", board_of(10));
    // The copying user's own script, which the planter may not write.
    const auto put_own_script = [&] {
        put_script(old_script_of(10));
        ASSERT_EQ(chown(work("locked/out.cmd").c_str(), COPYING_USER, COPYING_USER), 0);
        chmod(work("locked/out.cmd").c_str(), 0644);
    };
    put_own_script();
    const std::string name = backup_name_of(work("locked/out.cmd"));
    const fs::path planted = temporary / name, elsewhere = dir / "planted", note = "/var/tmp/" + name + ".where";
    fs::create_directory(elsewhere);
    write_file(planted, "a planted script\r\n");
    write_file(elsewhere / name, "a planted script\r\n");
    write_file(note, (elsewhere / name).string());
    for (const fs::path &path : {planted, elsewhere / name, note})
        ASSERT_EQ(chown(path.c_str(), PLANTER, PLANTER), 0);
    // Each in turn: the planted backup where the run keeps its own, then
    // the note, which names one elsewhere.
    for (const bool with_note : {false, true}) {
        if (with_note)
            fs::remove(planted);
        put_own_script();
        const run_result r = copy({}, "in.ins", with_note ? "" : temporary.string());
        EXPECT_EQ(r.status, 0) << with_note << ": " << r.err;
        EXPECT_EQ(read_file(work("locked/out.cmd")), conversion_cases::script_of([] {
                      std::vector<std::string> body = {"TOP"};
                      body.insert(body.end(), 10, "B1 12345 67890 ");
                      return body;
                  }()))
            << with_note;
    }
    fs::remove(note);
}

// What another user may put at a backup's names in a folder open to all
// (sticky, as /var/tmp is) counts for nothing: a symbolic link, to a file
// of root's or to a FIFO no read of which ever ends, or a FIFO itself, is
// no backup and no note. Where it is in the way of the backup, the copy
// stops with the previous script kept and the message naming that file,
// never a cp from it; a note of that kind stops nothing, nor does the
// same link stop root's run that replaces a script. The notes are put in
// /tmp, where runs read them as in /var/tmp, so that no other test that
// looks through /var/tmp meets the link to the FIFO.
TEST_F(CopyOver, WhatAnotherUserPutsAtABackupsNamesIsNoBackupAndNamedWhereItStopsTheCopy)
{
    if (access("/tmp", W_OK) != 0)
        GTEST_SKIP() << "needs /tmp, where runs look for notes";
    constexpr uid_t PLANTER = COPYING_USER + 101;
    chmod(temporary.c_str(), 01777);
    put_input("in.ins", board_of(10));
    const fs::path roots_file = dir / "roots", fifo = dir / "fifo";
    write_file(roots_file, "root's own file\n");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    enum class planted { link_to_roots_file, link_to_fifo, own_fifo, file };
    const struct {
        const char *what;
        const char *suffix;  // of the backup's name
        bool in_notes_folder;
        planted kind;
        bool stops;  // the copy, the file named
    } cases[] = {
        {"a link at the backup's name", "", false, planted::link_to_roots_file, true},
        {"a link to a FIFO at the backup's name", "", false, planted::link_to_fifo, true},
        {"root's FIFO at the backup's name", "", false, planted::own_fifo, true},
        {"a file at the backup's partial name", ".partial", false, planted::file, true},
        {"a link at the backup's partial name", ".partial", false, planted::link_to_roots_file, true},
        {"a link to a FIFO at the note's name", ".where", true, planted::link_to_fifo, false},
        {"a link at the note's name", ".where", true, planted::link_to_roots_file, false},
    };
    const std::string previous = old_script_of(10);
    for (const auto &c : cases) {
        put_script(previous);
        ASSERT_EQ(chown(work("locked/out.cmd").c_str(), COPYING_USER, COPYING_USER), 0);
        const fs::path at = (c.in_notes_folder ? fs::path("/tmp") : temporary) /
                            (backup_name_of(work("locked/out.cmd")) + c.suffix);
        fs::remove(at);
        switch (c.kind) {
        case planted::link_to_roots_file: fs::create_symlink(roots_file, at); break;
        case planted::link_to_fifo: fs::create_symlink(fifo, at); break;
        case planted::own_fifo: ASSERT_EQ(mkfifo(at.c_str(), 0666), 0); break;
        case planted::file: write_file(at, "planted\n"); break;
        }
        if (c.kind != planted::own_fifo) {
            ASSERT_EQ(lchown(at.c_str(), PLANTER, PLANTER), 0);
        }
        // A bound on the run, which would wait for ever on the FIFO.
        const run_result r = copy({"timeout", "-s", "KILL", "10"});
        if (c.stops) {
            EXPECT_EQ(r.status, 2) << c.what << ": " << r.err;
            EXPECT_NE(r.err.find("zirk: \"" + at.string() + "\": "), std::string::npos) << c.what << ": " << r.err;
            EXPECT_NE(r.err.find("the previous script is kept"), std::string::npos) << c.what << ": " << r.err;
            EXPECT_EQ(r.err.find("cp "), std::string::npos) << c.what << ": " << r.err;
            EXPECT_EQ(read_file(work("locked/out.cmd")), previous) << c.what;
        } else {
            EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
            EXPECT_NE(read_file(work("locked/out.cmd")), previous) << c.what;
        }
        EXPECT_EQ(fs::symlink_status(at).type() == fs::file_type::symlink, c.kind == planted::link_to_roots_file ||
                                                                              c.kind == planted::link_to_fifo)
            << c.what << ": the planted file is left as it was";
        fs::remove(at);
    }
    // Root's run that replaces its own script, the link at the backup's
    // name where root's runs look.
    write_file(work("own.cmd"), previous);
    const fs::path at = temporary / backup_name_of(work("own.cmd"));
    fs::create_symlink(roots_file, at);
    ASSERT_EQ(lchown(at.c_str(), PLANTER, PLANTER), 0);
    const run_result r = run({"-q", "in.ins", "own.cmd"}, {.wrapper = {"env", "TMPDIR=" + temporary.string()}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_file(work("own.cmd")), previous);
    fs::remove(at);
}

// A backup that cannot be removed once the copy is whole would stop every
// later run on the script as one of a copy that did not end: the run says
// so, naming it, that the script is whole, and to remove it.
TEST_F(CopyOver, ABackupThatCannotBeRemovedAfterAWholeCopyIsNamed)
{
    if (!strace_works())
        GTEST_SKIP() << "strace is not installed or may not trace here";
    const std::string previous = old_script_of(100);
    put_input("in.ins", board_of(10));
    put_script(previous);
    const fs::path backup = temporary / backup_name_of(work("locked/out.cmd"));
    ASSERT_EQ(copy({"strace", "-f", "-o", (dir / "trace").string(), "-e", "trace=unlinkat"}).status, 0);
    std::istringstream trace(read_file(dir / "trace"));
    int when = 0, calls = 0;
    for (std::string line; std::getline(trace, line) && when == 0;) {
        calls += line.find("unlinkat(") != std::string::npos;
        if (line.find("\"" + backup.filename().string() + "\", 0)") != std::string::npos)
            when = calls;
    }
    ASSERT_GT(when, 0) << "the backup's removal was not seen";
    put_script(previous);
    const run_result r = copy({"strace", "-f", "-o", "/dev/null", "-e",
                               "inject=unlinkat:error=EIO:when=" + std::to_string(when)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "zirk: \"" + backup.string() +
                         "\": the backup of the previous script, which could not be removed: \"locked/out.cmd\", "
                         "the script, is whole; remove the backup\n");
    EXPECT_NE(read_file(work("locked/out.cmd")), previous);
    EXPECT_EQ(read_file(backup), previous);
    fs::remove(backup);
}

// Each failure on the copy path names the file its call was on, and says
// what became of the previous script: the script read for its backup, the
// backup written, the new script written to the temporary folder or read
// from there, the script written over.
TEST_F(CopyOver, EachFailureOfTheCopyNamesTheFileItWasOnAndWhatBecameOfThePreviousScript)
{
    if (!strace_works())
        GTEST_SKIP() << "strace is not installed or may not trace here";
    const std::string previous = old_script_of(20000);
    put_input("in.ins", board_of(5000));
    const std::string script = "zirk: \"locked/out.cmd\": the script; the previous script ";
    const std::string temporary_line =
        "zirk: \"" + temporary.string() + "\": the new script's temporary folder (TMPDIR)\n";
    const struct {
        const char *call, *error;
        std::string file;  // as strace -y shows the call's descriptor
        std::string reason, lines;
    } cases[] = {
        {"pread64", "EIO", "locked/out.cmd>", "Input/output error", script + "is kept\n"},
        {"pwrite64", "EIO", ".partial>", "Input/output error", "BACKUP" + script + "is kept\n"},
        {"pwrite64", "ENOSPC", "locked/out.cmd>", "No space left on device", script + "was restored\n"},
        {"pread64", "EIO", fs::canonical(temporary).string() + "/#", "Input/output error",
         temporary_line + script + "was restored\n"},
        {"write", "ENOSPC", fs::canonical(temporary).string() + "/#", "No space left on device",
         temporary_line + script + "is kept\n"},
    };
    for (const auto &c : cases) {
        put_script(previous);
        const std::string backup_line = "zirk: \"" + (temporary / backup_name_of(work("locked/out.cmd"))).string() +
                                        "\": the backup of the previous script, made before the copy over it\n";
        ASSERT_EQ(copy({"strace", "-y", "-o", (dir / "trace").string(), "-e", std::string("trace=") + c.call}).status, 0);
        // The first call on the file, counted among the calls of its kind.
        std::istringstream trace(read_file(dir / "trace"));
        int when = 0, calls = 0;
        for (std::string line; std::getline(trace, line) && when == 0;) {
            calls += line.starts_with(std::string(c.call) + "(");
            if (line.starts_with(std::string(c.call) + "(") && line.find(c.file) != std::string::npos)
                when = calls;
        }
        ASSERT_GT(when, 0) << c.call << " on " << c.file << " was not seen";
        put_script(previous);
        const run_result r = copy({"strace", "-o", "/dev/null", "-e",
                                   std::string("inject=") + c.call + ":error=" + c.error + ":when=" + std::to_string(when)});
        std::string lines = c.lines;
        if (lines.starts_with("BACKUP"))
            lines.replace(0, 6, backup_line);
        EXPECT_EQ(r.status, 2) << c.call << " on " << c.file;
        EXPECT_EQ(r.err, "Can't write output file \n: " + c.reason + "\n" + lines) << c.call << " on " << c.file;
        EXPECT_EQ(print_of(read_file(work("locked/out.cmd"))), print_of(previous)) << c.call << " on " << c.file;
        EXPECT_EQ(backups(), 0u) << c.call << " on " << c.file;
    }
}

// The backup is on the disk with its name before any byte of the script
// is written: the temporary folder is synced after the backup and before
// the first write into the script, so that a power cut during the copy
// leaves the backup for the next run to find.
TEST_F(CopyOver, TheBackupAndItsNameAreOnTheDiskBeforeTheScriptIsWritten)
{
    if (!strace_works())
        GTEST_SKIP() << "strace is not installed or may not trace here";
    put_input("in.ins", board_of(2000));
    put_script(old_script_of(5000));
    ASSERT_EQ(copy({"strace", "-f", "-y", "-o", (dir / "trace").string(), "-e", "trace=fsync,pwrite64"}).status, 0);
    std::istringstream trace(read_file(dir / "trace"));
    bool backup_synced = false, folder_synced = false, script_written = false;
    const std::string folder = "<" + fs::canonical(temporary).string() + ">";
    for (std::string line; std::getline(trace, line) && !script_written;) {
        backup_synced |= line.find(" fsync(") != std::string::npos && line.find("zirk-backup-") != std::string::npos;
        folder_synced |= backup_synced && line.find(" fsync(") != std::string::npos &&
                         line.find(folder) != std::string::npos;
        script_written = line.find(" pwrite64(") != std::string::npos && line.find("locked/out.cmd>") != std::string::npos;
    }
    EXPECT_TRUE(script_written);
    EXPECT_TRUE(backup_synced) << "the backup was not synced before the script was written";
    EXPECT_TRUE(folder_synced) << "the temporary folder was not synced after the backup, before the script was written";
}

TEST_F(CopyOver, AFullFileSystemWithoutFallocateKeepsThePreviousScript)
{
    if (std::system("unshare -m true >/dev/null 2>&1") != 0 || std::system("command -v mkfs.ext2 >/dev/null") != 0)
        GTEST_SKIP() << "needs a mount namespace of its own and mkfs.ext2, to mount a small ext2 image";
    const std::string previous = old_script_of(2000);
    put_input("in.ins", board_of(20000));
    write_file(dir / "previous", previous);
    write_file(dir / "mount.sh",
               "set -e\n"
               "cd \"$1\"\n"
               "mount -o loop image fs\n"
               "mkdir fs/locked\n"
               "cp previous fs/locked/out.cmd\n"
               "chmod 666 fs/locked/out.cmd\n"
               "dd if=/dev/zero of=fs/filler bs=1k 2>/dev/null || true\n"
               "chmod 555 fs/locked\n"
               "cd work\n"
               "set +e\n"
               "TMPDIR=../tmp setpriv --reuid 4242 --regid 4242 --clear-groups \"$2\" -q in.ins ../fs/locked/out.cmd "
               "2>../err\n"
               "echo $? >../status\n"
               "cp ../fs/locked/out.cmd ../after\n"
               "ls -a ../fs/locked >../entries\n");
    fs::create_directory(dir / "fs");
    const std::string mounting = "cd '" + dir.string() + "' && dd if=/dev/zero of=image bs=1k count=1024 2>/dev/null && " +
                              "mkfs.ext2 -q -F image && unshare -m sh mount.sh '" + dir.string() + "' '" +
                              zirk_under_test() + "' >/dev/null 2>&1";
    if (std::system(mounting.c_str()) != 0 || !fs::exists(dir / "status"))
        GTEST_SKIP() << "a loop device could not be mounted here";
    EXPECT_EQ(read_file(dir / "status"), "2\n");
    EXPECT_EQ(read_file(dir / "err"), "Can't write output file \n: No space left on device\n"
                                      "zirk: \"../fs/locked/out.cmd\": the script; the previous script is kept\n");
    EXPECT_EQ(read_file(dir / "after"), previous);
    EXPECT_EQ(read_file(dir / "entries"), ".\n..\nout.cmd\n");
    EXPECT_EQ(backups(), 0u);
}

// A temporary folder too small for the new script, as a full tmpfs is:
// the message names it, not the script's disk, and says the previous
// script is kept; and so for a backup folder too small for the backup.
TEST_F(CopyOver, AFullTemporaryFolderIsNamedAndTheScriptKept)
{
    if (std::system("unshare -m true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs a mount namespace of its own, to mount a small tmpfs";
    put_input("in.ins", board_of(20000));
    put_script(old_script_of(10));
    const run_result r = copy({"unshare", "-m", "sh", "-c",
                               "mount -t tmpfs -o size=64k,mode=1777 none '" + temporary.string() +
                                   "' && exec \"$0\" \"$@\""});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Can't write output file \n: No space left on device\nzirk: \"" + temporary.string() +
                         "\": the new script's temporary folder (TMPDIR)\n"
                         "zirk: \"locked/out.cmd\": the script; the previous script is kept\n");
    EXPECT_EQ(read_file(work("locked/out.cmd")), old_script_of(10));

    // Without TMPDIR the backup goes to /var/tmp: there too small for it,
    // the backup is named.
    put_script(old_script_of(20000));
    const std::string backup = "/var/tmp/" + backup_name_of(work("locked/out.cmd"));
    const run_result full = copy({"unshare", "-m", "sh", "-c",
                                  "mount -t tmpfs -o size=64k,mode=1777 none /var/tmp && exec \"$0\" \"$@\""},
                                 "in.ins", "");
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err, "Can't write output file \n: No space left on device\nzirk: \"" + backup +
                            "\": the backup of the previous script, made before the copy over it\n"
                            "zirk: \"locked/out.cmd\": the script; the previous script is kept\n");
    EXPECT_EQ(print_of(read_file(work("locked/out.cmd"))), print_of(old_script_of(20000)));
}

TEST_F(CopyOver, AMissingTemporaryFolderIsNamedAndTheScriptKept)
{
    put_input("in.ins", board_of(10));
    put_script(old_script_of(10));
    fs::remove(temporary);
    run_result r = copy();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Can't open output file \n: No such file or directory\nzirk: \"" + temporary.string() +
                         "\": the new script's temporary folder (TMPDIR)\n"
                         "zirk: \"locked/out.cmd\": the script; the previous script is kept\n");
    EXPECT_EQ(read_file(work("locked/out.cmd")), old_script_of(10));
}

// A run held while it reads its placement file from a FIFO, its outputs
// planned; feed is the FIFO's end, which lets it go on once closed.
pid_t start_held(Cli &cli, const std::vector<std::string> &args, const launch &how, int &feed)
{
    if (mkfifo(cli.work("held.ins").c_str(), 0644) != 0)
        return -1;
    chmod(cli.work("held.ins").c_str(), 0644);
    const pid_t pid = cli.start(args, how);
    feed = open_fifo_feed(cli.work("held.ins"), pid);
    if (feed < 0 && pid > 0) {
        // A run that never opened its input is no run held.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

TEST_F(CopyOver, ACopyOverAScriptAnotherRunReplacedMeanwhileIsRefused)
{
    put_input("other.ins", board);
    put_script(old_script_of(10));
    // The copying run plans, then waits on its input while a run that may
    // write the folder replaces the script.
    int feed = -1;
    const pid_t held = start_held(*this, {"-q", "held.ins", "locked/out.cmd"}, {.user = COPYING_USER}, feed);
    ASSERT_GT(feed, 0);
    // More than a pipe holds: written once the run reads, its outputs
    // planned; with no $END, the run reads on until the FIFO is closed.
    std::string part = board_of(20000);
    part.erase(part.rfind("$END"));
    ASSERT_EQ(write(feed, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    run_result other = run({"-q", "other.ins", "locked/out.cmd"});
    ASSERT_EQ(other.status, 0) << other.err;
    ASSERT_EQ(write(feed, "$END\n", 5), 5);
    close(feed);
    run_result r = finish(held);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Can't write output file \n: another program replaced it while zirk ran\n"
                     "zirk: \"locked/out.cmd\": the script\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(work("locked/out.cmd")), board_script);
    EXPECT_EQ(backups(), 0u);
}

// Pairs of runs that overlap for certain: each reads its placement file
// from a FIFO, and both have planned their outputs and begun their new
// scripts before either may end; then both go on at once, or the
// replacing run ends first. Whichever commits first, the script is whole
// and each run tells the truth: a copying run that says Done copied
// first, and the other run's rename came after, once the copy let the
// script go; one that found the script replaced says so and changes
// nothing. The pairs of each order are counted.
TEST_F(CopyOver, RunsThatCopyAndRunsThatReplaceAtOnceEachLeaveAWholeScriptAndTellTheTruth)
{
    constexpr int records = 20000;  // more than a FIFO holds, so that the part written was read
    put_script(old_script_of(10));
    for (const char *fifo : {"a.fifo", "b.fifo"}) {
        ASSERT_EQ(mkfifo(work(fifo).c_str(), 0644), 0);
        chmod(work(fifo).c_str(), 0644);
    }
    const std::string board_a = board_of(records, "C1 1 1\n"), board_b = board_of(records, "C2 2 2\n");
    const std::string script_a = conversion_cases::script_of(
        [] { std::vector<std::string> body = {"TOP"}; body.insert(body.end(), records, "B1 1 1 "); return body; }());
    const std::string script_b = conversion_cases::script_of(
        [] { std::vector<std::string> body = {"TOP"}; body.insert(body.end(), records, "B1 2 2 "); return body; }());
    const std::string refused = "Can't write output file \n: another program replaced it while zirk ran\n"
                                "zirk: \"locked/out.cmd\": the script\n";
    int copied_first = 0, replaced_first = 0;
    for (int pair = 0; pair < 200; ++pair) {
        // Each run's console, its messages with it, to a file of its own.
        const pid_t a = start({"-q", "a.fifo", "locked/out.cmd"},
                              {.stdout_to = "../a.out", .errors_to_output = true, .user = COPYING_USER});
        const pid_t b = start({"-q", "b.fifo", "locked/out.cmd"}, {.stdout_to = "../b.out", .errors_to_output = true});
        const int feed_a = open_fifo_feed(work("a.fifo"), a), feed_b = open_fifo_feed(work("b.fifo"), b);
        const std::size_t part = board_a.rfind("$END");
        const bool fed = feed_a >= 0 && feed_b >= 0 &&
                         write(feed_a, board_a.data(), part) == static_cast<ssize_t>(part) &&
                         write(feed_b, board_b.data(), part) == static_cast<ssize_t>(part);
        // Let go: in even pairs both at once, the copying run first, so
        // that the replacing run's commit comes while the copy holds the
        // script; in odd pairs the replacing run to its end first.
        const bool copy_first = pair % 2 == 0;
        int status_a = 0, status_b = 0;
        for (const int feed : copy_first ? std::vector<int>{feed_a, feed_b} : std::vector<int>{feed_b, feed_a}) {
            if (feed < 0)
                continue;
            if (fed) {
                EXPECT_EQ(write(feed, "$END\n", 5), 5);
            }
            close(feed);
            if (!copy_first && feed == feed_b)
                waitpid(b, &status_b, 0);
        }
        waitpid(a, &status_a, 0);
        if (copy_first || feed_b < 0)
            waitpid(b, &status_b, 0);
        ASSERT_TRUE(fed) << "pair " << pair << ": a run did not start or read its board";
        ASSERT_TRUE(WIFEXITED(status_a) && WIFEXITED(status_b)) << "pair " << pair;
        EXPECT_EQ(WEXITSTATUS(status_b), 0) << "pair " << pair << ": " << read_file(dir / "b.out");
        const std::string said = read_file(dir / "a.out");
        const std::string final_script = read_file(work("locked/out.cmd"));
        ASSERT_TRUE(final_script == script_b) << "pair " << pair << ": not the replacing run's whole script";
        // A replacing run that ended first leaves the copying run nothing
        // to copy over; let go at once, either may commit first.
        if (!copy_first) {
            EXPECT_NE(WEXITSTATUS(status_a), 0) << "pair " << pair << ": " << said;
        }
        if (WEXITSTATUS(status_a) == 0) {
            EXPECT_EQ(said, "") << "pair " << pair;
            ++copied_first;
        } else {
            EXPECT_EQ(WEXITSTATUS(status_a), 2) << "pair " << pair;
            EXPECT_EQ(said, refused) << "pair " << pair;
            replaced_first += said == refused;
        }
        EXPECT_EQ(backups(), 0u) << "pair " << pair;
    }
    EXPECT_EQ(copied_first + replaced_first, 200);
    EXPECT_GE(replaced_first, 100);
    std::printf("[ overlaps ] 200 pairs: the copy first in %d, the rename first in %d\n", copied_first, replaced_first);
}

TEST_F(CopyOver, RunsThatReplaceAtOnceNeverTakeTheCopy)
{
    // A run that took the copy would fail: its temporary folder is missing.
    put_input("a.ins", board_of(3, "C1 1 1\n"));
    put_input("b.ins", board_of(3, "C2 2 2\n"));
    write_file(work("both.cmd"), old_script_of(10));
    const std::string script_a = conversion_cases::script_of({"TOP", "B1 1 1 ", "B1 1 1 ", "B1 1 1 "});
    const std::string script_b = conversion_cases::script_of({"TOP", "B1 2 2 ", "B1 2 2 ", "B1 2 2 "});
    const std::vector<std::string> no_temporary = {"env", "TMPDIR=" + (dir / "none").string()};
    for (int pair = 0; pair < 200; ++pair) {
        const pid_t a = start({"-q", "a.ins", "both.cmd"}, {.stdout_to = "../a.out", .wrapper = no_temporary});
        const pid_t b = start({"-q", "b.ins", "both.cmd"}, {.stdout_to = "../b.out", .wrapper = no_temporary});
        int status_a = 0, status_b = 0;
        waitpid(a, &status_a, 0);
        waitpid(b, &status_b, 0);
        ASSERT_TRUE(WIFEXITED(status_a) && WEXITSTATUS(status_a) == 0 && WIFEXITED(status_b) &&
                    WEXITSTATUS(status_b) == 0)
            << "pair " << pair << ": " << read_file(dir / "stderr");
        const std::string final_script = read_file(work("both.cmd"));
        ASSERT_TRUE(final_script == script_a || final_script == script_b) << "pair " << pair;
    }
}

// A second placement file: a short one, one whose first marker stands
// past its first 4 kB, after remarks as exports with a revision history
// have, and one of 100 MB whose marker stands at its end.
struct second_board {
    const char *what;
    std::string text;
};

std::vector<second_board> second_boards()
{
    std::string history, huge;
    for (int i = 0; i < 120; ++i)
        history += "* revision " + std::to_string(i) + ": parts moved, values changed, by the board's maker\r\n";
    const std::string line = "* an export's remark, one of a great many, that pads the file out\r\n";
    huge.reserve(100'000'000 + line.size() + 64);
    while (huge.size() < 100'000'000)
        huge += line;
    const std::string sections = "$SMD-BOTTOM\r\nC9 1 2\r\n$END\r\n";
    return {{"short", "* a second board\r\n" + sections},
            {"long header", history + sections},
            {"100 MB", huge + sections}};
}

TEST_F(PosixCli, APlacementFileIsNeverReplaced)
{
  for (const second_board &board_b : second_boards()) {
    const std::string &other = board_b.text;
    ASSERT_TRUE(board_b.text.find("$SMD") > 4096 || std::string_view(board_b.what) == "short");
    struct refused {
        std::string command;  // run by the shell in the work folder
        int status;
        std::string err;
    };
    for (const refused &c : std::vector<refused>{
             {"zirk *.ins", 2,
              "Can't open output file \n: it is a placement file, which would be replaced\n"
              "zirk: \"b.ins\": the script; to convert both placement files, run zirk a.ins, then zirk b.ins\n"},
             {"zirk board.cmd a.ins", 2,
              "Can't open output file \n: it is a placement file, which would be replaced\n"
              "zirk: \"a.ins\": the script; the names the other way round? zirk a.ins board.cmd\n"},
             {"zirk --preview b.ins a.ins out.cmd", 2,
              "Can't open preview file \n: it is a placement file, which would be replaced\n"
              "zirk: \"b.ins\": the picture; to convert both placement files, run zirk a.ins, then zirk b.ins\n"},
         }) {
        write_file(work("a.ins"), board);
        write_file(work("b.ins"), other);
        write_file(work("board.cmd"), old_script);
        const std::string command = "cd '" + work("").string() + "' && PATH='" +
                                    fs::path(zirk_under_test()).parent_path().string() + "':$PATH " +
                                    c.command.substr(0, 4) + " -q" + c.command.substr(4) + " 2>../err";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WEXITSTATUS(status), c.status) << board_b.what << ": " << c.command;
        EXPECT_EQ(read_file(dir / "err"), c.err) << board_b.what << ": " << c.command;
        EXPECT_EQ(files(), listing({
                               {"a.ins", board}, {"b.ins", other}, {"board.cmd", old_script}}))
            << board_b.what << ": " << c.command;
    }
  }
}

// What is a script is replaced, whatever it holds after its header; a
// file that is neither a script nor a placement file is replaced too.
TEST_F(PosixCli, AScriptAndAFileWithoutMarkersAreReplaced)
{
    write_file(work("a.ins"), board);
    const std::string header = "LOGFILE \r\nCommand GRID 0  \r\nText 1 1 \r\n";
    for (const std::string &previous : {header + "$SMD-TOP\r\n", std::string(200000, '*') + "\n$SMD-TO", old_script}) {
        write_file(work("out.cmd"), previous);
        const run_result r = run({"-q", "a.ins", "out.cmd"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(print_of(read_file(work("out.cmd"))), print_of(board_script));
    }
    // A marker after carriage returns or a byte order mark begins its line.
    for (const std::string &placement : {std::string("\r\r$SMD-TOP\n"), std::string("\xef\xbb\xbf$SMD-BOTTOM\n"),
                                         header.substr(0, 20) + "\n$SMD-TOP\n"}) {
        write_file(work("out.cmd"), placement);
        EXPECT_EQ(run({"-q", "a.ins", "out.cmd"}).status, 2);
        EXPECT_EQ(read_file(work("out.cmd")), placement);
    }
}

// A file the reader takes for a placement file, or plainly someone's
// placement file though zirk converts nothing from it, is never replaced:
// a marker where the reader cuts a long line, in UTF-16 of either byte
// order, after blanks, in lower case, with lone carriage returns ending
// the lines; and one that cannot be read through to tell is kept too.
TEST_F(PosixCli, AFileTheReaderOrAnotherToolTakesForAPlacementFileIsNeverReplaced)
{
    write_file(work("a.ins"), board);
    const auto utf16 = [](std::string_view text, bool big_endian) {
        std::string wide;
        for (const char byte : text)
            wide += big_endian ? std::string{'\0', byte} : std::string{byte, '\0'};
        return wide;
    };
    const std::string records = "$SMD-TOP\r\nC1 1 2\r\n$END\r\n";
    const struct {
        const char *what;
        std::string text;
        bool unreadable = false;
    } cases[] = {
        {"a marker at the cut of a long line", std::string(MAX_LINE_CHARS, '*') + "$SMD-TOP\nC1 1 2\n$END\n"},
        {"a marker at the second cut", std::string(2 * MAX_LINE_CHARS, '*') + "$SMD-BOTTOM\nC1 1 2\n$END\n"},
        {"UTF-16, little-endian, with a byte order mark", "\xff\xfe" + utf16(records, false)},
        {"UTF-16, big-endian, without", utf16(records, true)},
        {"a marker after blanks", " \t$SMD-TOP\nC1 1 2\n$END\n"},
        {"a marker in lower case", "$smd-Bottom\nC1 1 2\n$END\n"},
        {"lone carriage returns", "* board\r$SMD-TOP\rC1 1 2\r$END\r"},
        {"a marker after a block's end", std::string(COPY_BLOCK_BYTES - 3, '*') + "\n$SMD-TOP\n"},
        {"a file that cannot be read", board, true},
    };
    for (const auto &c : cases) {
        if (c.unreadable && !strace_works()) {
            std::cout << "[ skipped  ] " << c.what << ": strace is not installed or may not trace here\n";
            continue;
        }
        write_file(work("b.ins"), c.text);
        const run_result r =
            c.unreadable ? run({"-q", "a.ins", "b.ins"},
                               {.wrapper = {"strace", "-o", "/dev/null", "-P", "b.ins", "-e", "inject=read:error=EIO"}})
                         : run({"-q", "a.ins", "b.ins"});
        EXPECT_EQ(r.status, 2) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.unreadable ? ": it could not be read to its end, to tell that it is no placement file, "
                                            "and is kept\nzirk: \"b.ins\": the script\n"
                                          : ": it is a placement file, which would be replaced\n"),
                  std::string::npos)
            << c.what << ": " << r.err;
        EXPECT_EQ(read_file(work("b.ins")), c.text) << c.what;
    }
}

TEST_F(PosixCli, AStreamNamedAsAFileIsWrittenWhereItGoes)
{
    write_file(work("board.ins"), board);
    write_file(work("log"), "kept\n");
    for (const std::string &name : {std::string("/dev/stdout"), std::string("/dev/fd/1"), std::string("/proc/self/fd/1"),
                                    std::string("/dev/fd/3")}) {
        if (name.starts_with("/proc") && access("/proc/self/fd", F_OK) != 0)
            continue;
        const std::string command = "cd '" + work("").string() + "' && { echo before; '" + zirk_under_test() +
                                    "' -q board.ins " + name + " 3>&1; echo after; } >>log";
        EXPECT_EQ(std::system(command.c_str()), 0) << name;
        EXPECT_EQ(read_file(work("log")), "kept\nbefore\n" + board_script + "after\n") << name;
        write_file(work("log"), "kept\n");
    }
    // The standard error stream as the script, appended to as well.
    const std::string command = "cd '" + work("").string() + "' && '" + zirk_under_test() +
                                "' board.ins /dev/stderr 2>>log >../out";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read_file(work("log")), "kept\n" + board_script);
    EXPECT_EQ(read_file(dir / "out"), banner + " Done ..  Output: /dev/stderr \n");
}

// A standard stream closed when zirk started is no output: the name
// fails as a closed descriptor does, rather than sending the script to the
// null device that holds the stream's place.
TEST_F(PosixCli, AStreamClosedWhenZirkStartedIsRefused)
{
    write_file(work("board.ins"), board);
    const struct {
        const char *name;
        int closed;
    } cases[] = {{"/dev/stdout", 1}, {"/dev/fd/1", 1}, {"/proc/self/fd/1", 1}, {"/dev/stderr", 2}, {"/dev/fd/2", 2}};
    for (const auto &c : cases) {
        if (std::string_view(c.name).starts_with("/proc") && access("/proc/self/fd", F_OK) != 0)
            continue;
        const run_result r = run({"-q", "board.ins", c.name}, {.closed_fds = {c.closed}});
        EXPECT_EQ(r.status, 2) << c.name;
        if (c.closed == 1) {
            EXPECT_EQ(r.err, std::string("Can't open output file \n: Bad file descriptor\nzirk: \"") + c.name +
                                 "\": the script\n")
                << c.name;
        }
    }
}

TEST_F(PosixCli, StandardErrorThatIsTheScriptGetsNoMessage)
{
    write_file(work("warn.ins"), warned_board);
    write_file(work("out.cmd"), old_script);
    const std::string command =
        "cd '" + work("").string() + "' && '" + zirk_under_test() + "' --strict warn.ins out.cmd 2>>out.cmd >../out";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 3);
    EXPECT_EQ(read_file(work("out.cmd")), old_script);
    EXPECT_EQ(read_file(dir / "out"), banner +
                                          "warn.ins:2:4: warning: X \"1.5\" is read as 1\n"
                                          "Placement file gave warnings \n: 1 warning, and --strict fails the run "
                                          "for any; the previous script is kept\n");

    // Standard output and standard error both the script: no message at all.
    const std::string both =
        "cd '" + work("").string() + "' && '" + zirk_under_test() + "' --strict warn.ins out.cmd >>out.cmd 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(both.c_str())), 3);
    EXPECT_EQ(read_file(work("out.cmd")), old_script);
}

TEST_F(PosixCli, AModeThatCannotBeGivenFailsTheRunAndKeepsThePreviousScript)
{
    if (!strace_works())
        GTEST_SKIP() << "strace is not installed or may not trace here";
    write_file(work("board.ins"), board);
    write_file(work("out.cmd"), old_script);
    run_result r = run({"board.ins", "out.cmd"}, {.wrapper = {"strace", "-f", "-o", "/dev/null", "-e",
                                                              "inject=fchmod:error=EIO"}});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Can't open output file \n: Input/output error\nzirk: \"out.cmd\": the script; the previous script is kept\n");
    EXPECT_EQ(files(), listing({{"board.ins", board}, {"out.cmd", old_script}}));

    // A new script that cannot be given its mode is not made either.
    r = run({"board.ins", "new.cmd"}, {.wrapper = {"strace", "-f", "-o", "/dev/null", "-e", "inject=fchmod:error=EIO"}});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(files(), listing({{"board.ins", board}, {"out.cmd", old_script}}));
}

}  // namespace
