// The script written on the writer thread and the new script handed to
// the disk on the write-back thread, through the built zirk: the same
// script as on one thread, a failed write or write-back on its thread
// failing the run and keeping the previous script, a signal while the
// writer thread runs, or a crash on either, removing the new script, and
// neither started where the run may use one CPU only.

#include <sys/stat.h>

#include <cstdint>
#include <sstream>

#include "cli_fixture.h"
#include "memory_pass.h"
#include "output_files.h"
#include "size_setting.h"

namespace {

using namespace cli;

// ZIRK_WRITER_THREAD_FROM for a run: the writer thread from the first
// block, or never.
std::vector<std::string> thread_from(const std::string &bytes)
{
    return {"env", "ZIRK_WRITER_THREAD_FROM=" + bytes};
}
const std::string NEVER = "18446744073709551615";

// A board with both sides whose script goes well past the size where the
// writer thread takes over.
const std::string &large_board()
{
    static const std::string large = [] {
        std::string text = "$SMD-TOP\r\n";
        for (std::uint32_t i = 0; i < 400000; ++i) {
            if (i == 200000)
                text += "$SMD-BOTTOM\r\n";
            text.append(i % 10 == 3 ? "U" : "C").append(std::to_string(i)).append(" ");
            text.append(std::to_string(i * 7u % 199999)).append(" -").append(std::to_string(i * 13u % 99999));
            text.append(" 90 10k 0603\r\n");
        }
        return text + "$END\r\n";
    }();
    return large;
}

// A board of WRITER_THREAD_FROM_THE_START_FOR bytes, whose script goes to
// the writer thread from the first block.
const std::string &larger_board()
{
    static const std::string larger = [] {
        std::string text = "$SMD-TOP\r\n";
        for (std::uint32_t i = 0; text.size() < WRITER_THREAD_FROM_THE_START_FOR; ++i)
            text.append("C").append(std::to_string(i)).append(" 1234 -5678 90 10k 0603\r\n");
        return text + "$END\r\n";
    }();
    return larger;
}

std::size_t new_files(const fs::path &folder)
{
    std::size_t count = 0;
    for (const auto &entry : fs::directory_iterator(folder))
        count += entry.path().filename().string().starts_with(".");
    return count;
}

// The size of the new file beside the script, or 0 while there is none.
std::uintmax_t new_file_size(const fs::path &folder)
{
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("."))
            return entry.file_size();
    return 0;
}

// A run under strace, its calls of one kind traced to trace, the one
// numbered when of them (each thread's counted apart) made to do what
// (error=EIO, signal=SIGSEGV), with setting given to zirk.
std::vector<std::string> injecting(const std::string &call, const std::string &what, std::size_t when,
                                   const std::string &trace, const std::vector<std::string> &setting)
{
    std::vector<std::string> wrapper = {"strace", "-f", "-o", trace, "-e", "trace=" + call,
                                        "-e", "inject=" + call + ":" + what + ":when=" + std::to_string(when)};
    wrapper.insert(wrapper.end(), setting.begin(), setting.end());
    return wrapper;
}

// The threads of a trace written by injecting: the first one's, and that
// of the last call that was made to fail, or "" where none was. Each
// thread's calls are counted apart, so a sanitizer's runtime may have
// one of its own made to fail on the converting thread first.
struct traced_threads {
    std::string main, injected;
};

traced_threads threads_of(const std::string &trace_text, const std::string &call)
{
    // Each line of the trace begins with the thread's number.
    std::istringstream trace(trace_text);
    traced_threads threads;
    for (std::string line; std::getline(trace, line);) {
        const std::string thread = line.substr(0, line.find(' '));
        if (threads.main.empty())
            threads.main = thread;
        if (line.find(" " + call + "(") != std::string::npos && line.find("(INJECTED)") != std::string::npos)
            threads.injected = thread;
    }
    return threads;
}

// The cases of the writer thread, by a name of their own for the
// ThreadSanitizer build's selection.
class WriterThread : public PosixCli {
protected:
    // The large board gives the same script under each setting, replacing
    // a previous one, and leaves no new file.
    void expect_the_same_script(const std::vector<std::vector<std::string>> &settings)
    {
        write_file(work("large.ins"), large_board());
        const std::string expected = convert_in_memory(large_board()).script;
        for (const std::vector<std::string> &how : settings) {
            write_file(work("out.cmd"), old_script);
            const std::string shown = how.empty() ? "the default" : how.back();
            EXPECT_EQ(run({"large.ins", "out.cmd"}, {.wrapper = how}).status, 0) << shown;
            EXPECT_TRUE(read_file(work("out.cmd")) == expected) << shown;
            EXPECT_EQ(new_files(work("")), 0u) << shown;
        }
    }

    // Each crash signal raised at the call numbered when of the kind given,
    // on the thread the setting starts, is taken there: the new file is
    // removed, the previous script stays, and the run ends as the signal
    // ends it.
    void expect_crashes_to_remove_the_new_script(const std::string &call, std::initializer_list<int> signals,
                                                 std::size_t when, const std::vector<std::string> &setting,
                                                 const std::string &previous = old_script)
    {
        write_file(work("large.ins"), large_board());
        for (const int signal_number : signals) {
            write_file(work("zirk.cmd"), previous);
            const pid_t pid = start({"-q", "large.ins"},
                                    {.wrapper = injecting(call, "signal=" + std::to_string(signal_number), when,
                                                          "/dev/null", setting)});
            int wait_status = 0;
            waitpid(pid, &wait_status, 0);
            EXPECT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == signal_number)
                << strsignal(signal_number) << ": " << wait_status;
            EXPECT_EQ(new_files(work("")), 0u) << strsignal(signal_number);
            EXPECT_TRUE(read_file(work("zirk.cmd")) == previous) << strsignal(signal_number);
        }
    }
};

// Which sanitizers the build has, as GCC's macros or clang's
// __has_feature tell.
#ifdef __has_feature
#define BUILT_WITH(feature) __has_feature(feature)
#else
#define BUILT_WITH(feature) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || BUILT_WITH(address_sanitizer)
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif
#if BUILT_WITH(undefined_behavior_sanitizer)
constexpr bool UNDEFINED_BEHAVIOR_SANITIZER = true;
#else
constexpr bool UNDEFINED_BEHAVIOR_SANITIZER = false;
#endif
#if defined(__SANITIZE_THREAD__) || BUILT_WITH(thread_sanitizer)
constexpr bool THREAD_SANITIZER = true;
#else
constexpr bool THREAD_SANITIZER = false;
#endif

// AddressSanitizer's runtime makes writes of its own while threads start,
// which strace would count with zirk's.
constexpr bool RUNTIME_WRITES = ADDRESS_SANITIZER;

// ThreadSanitizer's runtime starts a thread of its own before zirk does.
constexpr bool RUNTIME_THREAD = THREAD_SANITIZER;

// The crash signals' handlers run where the system installs them: not
// under AddressSanitizer or UndefinedBehaviorSanitizer, which report a
// crash themselves.
constexpr bool SANITIZER_TAKES_CRASHES = ADDRESS_SANITIZER || UNDEFINED_BEHAVIOR_SANITIZER;

bool strace_works()
{
    static const bool works = std::system("strace -o /dev/null true >/dev/null 2>&1") == 0;
    return works;
}

// By default, from the first block, from 1 MB of script on, and never.
TEST_F(WriterThread, ALargeScriptIsTheSameWrittenOnTheWriterThreadAsOnOneThread)
{
    ASSERT_GT(convert_in_memory(large_board()).script.size(), 1000000 + (2 << 20));
    expect_the_same_script({{}, thread_from("0"), thread_from("1000000"), thread_from(NEVER)});
}

// With the writer thread from the first block, one of its writes fails,
// an early one or the last (strace counts each thread's calls apart, and
// the converting thread makes fewer): the run fails with the error, the
// previous script stays, and the script is written no further.
TEST_F(WriterThread, AFailedWriteOnTheWriterThreadKeepsThePreviousScript)
{
    if (!strace_works())
        GTEST_SKIP() << "strace is not installed or may not trace here";
    if (RUNTIME_WRITES)
        GTEST_SKIP() << "AddressSanitizer's own writes would be counted";
    write_file(work("large.ins"), large_board());
    const std::size_t blocks = (convert_in_memory(large_board()).script.size() + SCRIPT_BLOCK_SIZE - 1) /
                               SCRIPT_BLOCK_SIZE;
    for (const std::size_t failing : {std::size_t{5}, blocks}) {
        write_file(work("zirk.cmd"), old_script);
        const folder_listing before = files();
        run_result r = run({"large.ins"}, {.wrapper = injecting("write", "error=EIO", failing, "../trace", thread_from("0"))});
        EXPECT_EQ(r.status, 2) << failing;
        EXPECT_EQ(r.err, "Can't write output file \n: Input/output error\nzirk: \"zirk.cmd\": the script; the previous script is kept\n")
            << failing;
        EXPECT_EQ(files(), before) << failing;

        const std::string trace_text = read_file(dir / "trace");
        const traced_threads threads = threads_of(trace_text, "write");
        EXPECT_FALSE(threads.injected.empty()) << "no write failed: " << failing;
        EXPECT_NE(threads.injected, threads.main) << "the write that failed was not on the writer thread";
        // After the failure, only messages are written.
        std::istringstream trace(trace_text);
        bool failed = false;
        for (std::string line; std::getline(trace, line);) {
            const bool a_write = line.find(" write(") != std::string::npos;
            if (a_write && line.find("(INJECTED)") != std::string::npos) {
                failed = true;
            } else if (a_write && failed) {
                EXPECT_NE(line.find(" write(2, "), std::string::npos) << "written after the failure: " << line;
            }
        }
    }
}

// Where the run may use one CPU only, it starts no side thread on the
// larger board, whose script goes to the writer thread elsewhere: there a
// thread would only take turns with the converting one. A setting still
// starts the thread it sets.
TEST_F(WriterThread, OnOneCpuNoSideThreadStartsUnlessASettingAsksForOne)
{
    if (!strace_works())
        GTEST_SKIP() << "strace is not installed or may not trace here";
    if (std::system("taskset -c 0 true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "taskset is not installed, or this run may not use CPU 0";
    write_file(work("larger.ins"), larger_board());
    for (const bool forced : {false, true}) {
        std::vector<std::string> wrapper = {"taskset", "-c", "0", "strace", "-f", "-o", "../trace",
                                            "-e", "trace=clone,clone3"};
        if (forced)
            wrapper.insert(wrapper.end(), {"env", "ZIRK_WRITER_THREAD_FROM=0"});
        ASSERT_EQ(run({"-q", "larger.ins"}, {.wrapper = wrapper}).status, 0) << forced;
        std::istringstream trace(read_file(dir / "trace"));
        int started = 0;
        for (std::string line; std::getline(trace, line);)
            started += line.find(" clone(") != std::string::npos || line.find(" clone3(") != std::string::npos;
        // ThreadSanitizer's runtime starts its thread with the first of
        // the program's.
        if (RUNTIME_THREAD && started > 0)
            --started;
        EXPECT_EQ(started, forced ? 1 : 0) << forced;
    }
}

// The larger board, of WRITER_THREAD_FROM_THE_START_FOR bytes, has its
// script's first block written on the writer thread where the run may use
// several CPUs; the board of 10 MB, smaller, has its first blocks written
// on the converting thread, unless the writer thread is set to start at
// once.
TEST_F(WriterThread, AScriptIsWrittenOnTheWriterThreadFromTheFirstBlockOnlyWhereThatPays)
{
    if (!strace_works())
        GTEST_SKIP() << "strace is not installed or may not trace here";
    if (RUNTIME_WRITES)
        GTEST_SKIP() << "AddressSanitizer's own writes would be counted";
    ASSERT_LT(large_board().size(), WRITER_THREAD_FROM_THE_START_FOR);
    write_file(work("large.ins"), large_board());
    write_file(work("larger.ins"), larger_board());
    struct written {
        std::string board;
        bool set_to_start_at_once, from_the_start;
    };
    for (const written &c : {written{"large.ins", false, false}, {"large.ins", true, true},
                             {"larger.ins", false, may_run_on_several_cpus()}}) {
        std::vector<std::string> tracing = {"strace", "-f", "-o", "../trace", "-e", "trace=openat,write"};
        if (c.set_to_start_at_once)
            tracing.insert(tracing.end(), {"env", "ZIRK_WRITER_THREAD_FROM=0"});
        const std::string shown = c.board + (c.set_to_start_at_once ? ", set to start at once" : "");
        ASSERT_EQ(run({"-q", c.board}, {.wrapper = tracing}).status, 0) << shown;

        const std::string trace_text = read_file(dir / "trace");
        std::istringstream trace(trace_text);
        std::string main_thread, new_file, first_writer;
        for (std::string line; std::getline(trace, line) && first_writer.empty();) {
            const std::string thread = line.substr(0, line.find(' '));
            if (main_thread.empty())
                main_thread = thread;
            if (line.find("openat(") != std::string::npos && line.find("\".zirk.cmd.") != std::string::npos)
                new_file = line.substr(line.rfind("= ") + 2);
            else if (!new_file.empty() && line.find(" write(" + new_file + ", ") != std::string::npos)
                first_writer = thread;
        }
        ASSERT_FALSE(first_writer.empty()) << "the new script was not seen written: " << shown;
        EXPECT_EQ(first_writer != main_thread, c.from_the_start) << shown << "\n" << trace_text.substr(0, 2000);
    }
}

// A crash signal raised on the writer thread, at one of its writes, is
// taken there: the new file is removed, the previous script stays, and
// the run ends as the signal ends it. Held there, the signal would be
// lost, or, raised by a fault, end the process without the handler.
TEST_F(WriterThread, ACrashOnTheWriterThreadRemovesTheNewScript)
{
    if (!strace_works())
        GTEST_SKIP() << "strace is not installed or may not trace here";
    if (RUNTIME_WRITES || SANITIZER_TAKES_CRASHES)
        GTEST_SKIP() << "the sanitizer's runtime writes and takes crashes itself";
    expect_crashes_to_remove_the_new_script("write", {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}, 5, thread_from("0"));
}

// A run that waits on its placement file, a FIFO, while the writer thread
// has written part of the new script: a signal removes the new file and
// ends the run as the signal would.
TEST_F(WriterThread, ASignalWhileTheWriterThreadRunsRemovesTheNewScript)
{
    constexpr std::uintmax_t two_blocks = 512 * 1024;
    for (const int signal_number : {SIGINT, SIGTERM}) {
        write_file(work("zirk.cmd"), old_script);
        fs::remove(work("slow.ins"));
        ASSERT_EQ(mkfifo(work("slow.ins").c_str(), 0600), 0);
        const pid_t pid = start({"slow.ins"}, {.wrapper = thread_from("0")});
        const int feed = open_fifo_feed(work("slow.ins"), pid);
        if (feed < 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        ASSERT_GE(feed, 0) << "the run never opened its placement file";
        const std::string part = large_board().substr(0, large_board().size() / 4);
        ASSERT_EQ(write(feed, part.data(), part.size()), static_cast<ssize_t>(part.size()));
        for (int tries = 0; tries < 1000 && new_file_size(work("")) < two_blocks; ++tries)
            usleep(10000);
        ASSERT_GE(new_file_size(work("")), two_blocks) << "the writer thread wrote nothing";
        kill(pid, signal_number);
        // The rest of the file never comes. Closed only now, it ends a read
        // the run may still be blocked in: ThreadSanitizer's runtime can
        // hold a signal that comes during a read until the read returns,
        // and the run then waited on the FIFO for good. A run that ignored
        // the signal would end on its own, and fail the check.
        close(feed);
        int wait_status = 0;
        waitpid(pid, &wait_status, 0);
        EXPECT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == signal_number) << signal_number;
        EXPECT_EQ(new_files(work("")), 0u) << signal_number;
        EXPECT_EQ(read_file(work("zirk.cmd")), old_script) << signal_number;
    }
}

// The cases of the write-back thread, by a name of their own for the
// ThreadSanitizer build's selection.
class WritebackThread : public WriterThread {};

// The write-back thread asked for from WRITEBACK_FROM bytes of script:
// it is not started unless asked for.
constexpr std::uint64_t WRITEBACK_FROM = 4 << 20;
const std::vector<std::string> WRITEBACK_ASKED_FOR = {"env", "ZIRK_WRITEBACK_THREAD_FROM=" + std::to_string(WRITEBACK_FROM)};

// A previous script large enough to have its cached pages dropped, which
// starts the write-back thread, where it is asked for, with the run, so
// that every write-back is made there.
const std::string &large_previous_script()
{
    static const std::string previous(DROP_PREVIOUS_PAGES_FROM, 'x');
    return previous;
}

// The write-back calls of a trace, thread by thread; the thread of the
// new script's first write, and of the write-back made to fail; and how
// often the new script was written after that failure.
struct traced_writebacks {
    struct call {
        std::string thread;
        std::uint64_t offset, size;
    };
    std::vector<call> started;  // the calls that start a write-back
    std::vector<call> waited;   // the calls that wait for one, in the order of both
    std::vector<bool> order;    // for each call, in turn: whether it waited
    std::string main, writer, injected;
    std::size_t writes_after_failure = 0;
    std::size_t writebacks_after_failure = 0;  // calls of either kind
};

traced_writebacks writebacks_of(const std::string &trace_text)
{
    std::istringstream trace(trace_text);
    traced_writebacks found;
    std::string new_file;
    for (std::string line; std::getline(trace, line);) {
        const std::string thread = line.substr(0, line.find(' '));
        if (found.main.empty())
            found.main = thread;
        if (line.find("openat(") != std::string::npos && line.find("\".zirk.cmd.") != std::string::npos)
            new_file = line.substr(line.rfind("= ") + 2);
        else if (!new_file.empty() && line.find(" write(" + new_file + ", ") != std::string::npos) {
            if (found.writer.empty())
                found.writer = thread;
            found.writes_after_failure += !found.injected.empty();
        }
        // A call another thread's interrupted is told in two lines, its
        // arguments in the first and its result in the second.
        if (line.find(" sync_file_range") == std::string::npos)
            continue;
        found.writebacks_after_failure += !found.injected.empty() && line.find(" sync_file_range(") != std::string::npos;
        if (line.find("(INJECTED)") != std::string::npos)
            found.injected = thread;
        std::istringstream arguments(line.substr(line.find('(') + 1));
        std::string fd, flags;
        traced_writebacks::call started{thread, 0, 0};
        char comma = 0;
        std::getline(arguments, fd, ',');
        arguments >> started.offset >> comma >> started.size >> comma >> flags;
        if (line.find(" sync_file_range(") == std::string::npos)
            continue;
        if (flags.ends_with(')'))
            flags.pop_back();
        if (flags == "SYNC_FILE_RANGE_WRITE") {
            found.started.push_back(started);
            found.order.push_back(false);
        } else if (flags == "SYNC_FILE_RANGE_WAIT_BEFORE|SYNC_FILE_RANGE_WRITE|SYNC_FILE_RANGE_WAIT_AFTER") {
            found.waited.push_back(started);
            found.order.push_back(true);
        }
    }
    return found;
}

// The thread starts once the script has grown past WRITEBACK_FROM,
// when the thread that writes it has handed the start to the disk itself:
// the thread goes on from there, told nothing yet while its starter is
// held in the call that made it. The script is handed over once, in
// order, and part of it on the write-back thread.
TEST_F(WritebackThread, TheWritebackThreadGoesOnWhereTheWritesLeftOff)
{
    if (!strace_works())
        GTEST_SKIP() << "strace is not installed or may not trace here";
    write_file(work("large.ins"), large_board());
    const std::string expected = convert_in_memory(large_board()).script;
    ASSERT_GT(expected.size(), WRITEBACK_FROM + 2 * WRITEBACK_STEP);
    write_file(work("zirk.cmd"), old_script);
    std::vector<std::string> tracing = {"strace", "-f", "-o", "../trace", "-e",
                                        "trace=openat,write,sync_file_range,clone,clone3", "-e",
                                        "inject=clone,clone3:delay_exit=100000"};
    tracing.insert(tracing.end(), WRITEBACK_ASKED_FOR.begin(), WRITEBACK_ASKED_FOR.end());
    ASSERT_EQ(run({"-q", "large.ins"}, {.wrapper = tracing}).status, 0);
    EXPECT_TRUE(read_file(work("zirk.cmd")) == expected);

    const traced_writebacks traced = writebacks_of(read_file(dir / "trace"));
    ASSERT_FALSE(traced.started.empty());
    std::uint64_t handed = 0;
    bool on_a_thread_of_its_own = false;
    for (const traced_writebacks::call &call : traced.started) {
        EXPECT_EQ(call.offset, handed);
        handed = call.offset + call.size;
        on_a_thread_of_its_own |= call.thread != traced.writer && call.thread != traced.main;
    }
    EXPECT_LE(handed, expected.size());
    EXPECT_GT(handed, WRITEBACK_FROM);
    EXPECT_TRUE(on_a_thread_of_its_own);
}

// The write-back thread's first call fails: returning at once, when the
// thread that writes the script is told at its next write; or held there
// a second, most likely past the end of the conversion, when the failure
// is found as the thread is ended before the sync. Either way the run
// fails with the error, the previous script stays, and nothing more is
// handed to the disk.
TEST_F(WritebackThread, AFailedWritebackOnTheWritebackThreadKeepsThePreviousScript)
{
    if (!strace_works())
        GTEST_SKIP() << "strace is not installed or may not trace here";
    write_file(work("large.ins"), large_board());
    for (const std::string held : {"", ":delay_exit=1000000"}) {
        write_file(work("zirk.cmd"), large_previous_script());
        const folder_listing before = files();
        std::vector<std::string> tracing = {"strace", "-f", "-o", "../trace", "-e",
                                            "trace=openat,write,sync_file_range", "-e",
                                            "inject=sync_file_range:error=EIO:when=1" + held};
        tracing.insert(tracing.end(), WRITEBACK_ASKED_FOR.begin(), WRITEBACK_ASKED_FOR.end());
        run_result r = run({"large.ins"}, {.wrapper = tracing});
        EXPECT_EQ(r.status, 2) << held;
        EXPECT_EQ(r.err, "Can't write output file \n: Input/output error\nzirk: \"zirk.cmd\": the script; the previous script is kept\n") << held;
        EXPECT_TRUE(files() == before) << held;

        const traced_writebacks traced = writebacks_of(read_file(dir / "trace"));
        EXPECT_FALSE(traced.injected.empty()) << "no write-back failed" << held;
        EXPECT_NE(traced.injected, traced.main) << held;
        EXPECT_NE(traced.injected, traced.writer) << held;
        // Neither the thread nor the writer hands anything more to the
        // disk once a write-back has failed, however the threads ran.
        EXPECT_EQ(traced.writebacks_after_failure, 0u) << held;
    }
}

// Where no write-back thread is to be had (its start fails, the first
// thread the run starts with a large previous script), the thread that
// writes the script hands it to the disk itself, all of it and in order.
TEST_F(WritebackThread, WhereNoWritebackThreadIsToBeHadTheWriterHandsTheScriptToTheDisk)
{
    if (!strace_works())
        GTEST_SKIP() << "strace is not installed or may not trace here";
    if (RUNTIME_THREAD)
        GTEST_SKIP() << "ThreadSanitizer's thread would be the one not started";
    write_file(work("large.ins"), large_board());
    const std::string expected = convert_in_memory(large_board()).script;
    write_file(work("zirk.cmd"), large_previous_script());
    std::vector<std::string> tracing = {"strace", "-f", "-o", "../trace", "-e",
                                        "trace=openat,write,sync_file_range,clone,clone3", "-e",
                                        "inject=clone,clone3:error=EAGAIN:when=1"};
    tracing.insert(tracing.end(), WRITEBACK_ASKED_FOR.begin(), WRITEBACK_ASKED_FOR.end());
    ASSERT_EQ(run({"-q", "large.ins"}, {.wrapper = tracing}).status, 0);
    EXPECT_TRUE(read_file(work("zirk.cmd")) == expected);

    const traced_writebacks traced = writebacks_of(read_file(dir / "trace"));
    std::uint64_t handed = 0;
    for (const traced_writebacks::call &call : traced.started) {
        EXPECT_EQ(call.thread, traced.writer);
        EXPECT_EQ(call.offset, handed);
        handed = call.offset + call.size;
    }
    EXPECT_GT(handed, expected.size() - WRITEBACK_STEP);
}

// A crash signal raised on the write-back thread, at its first call, is
// taken there: the new file is removed and the previous script stays.
// Its first call is the one that drops the large previous script's cached
// pages, which it makes for certain as it starts; a write-back it may
// not come to make before the conversion ends.
TEST_F(WritebackThread, ACrashOnTheWritebackThreadRemovesTheNewScript)
{
    if (!strace_works())
        GTEST_SKIP() << "strace is not installed or may not trace here";
    if (SANITIZER_TAKES_CRASHES)
        GTEST_SKIP() << "the sanitizer's runtime takes crashes itself";
    expect_crashes_to_remove_the_new_script("fadvise64", {SIGSEGV, SIGBUS}, 1, WRITEBACK_ASKED_FOR,
                                            large_previous_script());
}

// A board whose script is more than twice WRITEBACK_LAG.
const std::string &huge_board()
{
    static const std::string huge = [] {
        std::string text = "$SMD-TOP\r\n";
        for (std::uint32_t i = 0; i < 1200000; ++i)
            text.append("C").append(std::to_string(i)).append(" ").append(std::to_string(i * 7u % 999999)).append(" ")
                .append(std::to_string(i * 13u % 999999)).append("\r\n");
        return text + "$END\r\n";
    }();
    return huge;
}

// What was handed to the disk more than WRITEBACK_LAG before the last
// write-back started is waited for: in order, from the start, each wait
// made before the next write-back starts, so that no more than the lag is
// ever on its way to the disk and unknown there.
TEST_F(WritebackThread, WhatWasHandedOverMoreThanTheLagBeforeIsWaitedFor)
{
    if (!strace_works())
        GTEST_SKIP() << "strace is not installed or may not trace here";
    write_file(work("huge.ins"), huge_board());
    const std::string expected = convert_in_memory(huge_board()).script;
    ASSERT_GT(expected.size(), 2 * WRITEBACK_LAG + WRITEBACK_STEP);
    write_file(work("zirk.cmd"), large_previous_script());
    std::vector<std::string> tracing = {"strace", "-f", "-o", "../trace", "-e", "trace=openat,write,sync_file_range"};
    tracing.insert(tracing.end(), WRITEBACK_ASKED_FOR.begin(), WRITEBACK_ASKED_FOR.end());
    ASSERT_EQ(run({"-q", "huge.ins"}, {.wrapper = tracing}).status, 0);
    EXPECT_TRUE(read_file(work("zirk.cmd")) == expected);

    const traced_writebacks traced = writebacks_of(read_file(dir / "trace"));
    std::uint64_t started = 0, waited = 0;
    std::size_t next_start = 0, next_wait = 0;
    for (const bool waits : traced.order) {
        if (!waits) {
            // Before a write-back starts, the one before it has left no
            // more than the lag unwaited for.
            EXPECT_LE(started - waited, WRITEBACK_LAG) << "started " << started << ", waited " << waited;
            started = traced.started[next_start].offset + traced.started[next_start].size;
            ++next_start;
            continue;
        }
        const traced_writebacks::call &wait = traced.waited[next_wait++];
        EXPECT_EQ(wait.offset, waited);
        EXPECT_EQ(wait.offset + wait.size, started - WRITEBACK_LAG) << "a wait for other than the lag before";
        waited = wait.offset + wait.size;
    }
    EXPECT_GT(traced.waited.size(), 0u) << "no wait at all";
    EXPECT_GT(waited, started - WRITEBACK_LAG - 2 * WRITEBACK_STEP) << "the waits fell behind";
}

}  // namespace
