// The script's writer thread in memory: every block reaches the sink whole
// and in order whatever the block and ring sizes, a failed write ends the
// writing and is told, and the converting thread waits only on a full ring.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "block_writer.h"
#include "size_setting.h"

namespace {

// A gated write waits no longer than this, so that a write on the thread
// meant to open the gate fails the test rather than blocks it.
constexpr std::chrono::seconds GATE_WAIT_MAX{10};

// What a sink was given: each write, and the thread it came on. The writes
// fail from fail_at on (counted from 0) with fail_errno; with gated set,
// every write waits until the gate is opened, GATE_WAIT_MAX at most
// (gate_timed_out: a write on the thread that was to open it).
struct recording_sink {
    std::vector<std::string> writes;
    std::vector<std::thread::id> threads;
    std::size_t fail_at = SIZE_MAX;
    int fail_errno = 0;

    bool gated = false;
    std::mutex gate_lock;
    std::condition_variable gate_opened;
    bool open = false;
    bool gate_timed_out = false;

    void open_gate()
    {
        std::lock_guard guard(gate_lock);
        open = true;
        gate_opened.notify_all();
    }
};

bool record_write(void *self, const char *bytes, std::size_t size)
{
    recording_sink &sink = *static_cast<recording_sink *>(self);
    if (sink.gated) {
        std::unique_lock guard(sink.gate_lock);
        if (!sink.gate_opened.wait_for(guard, GATE_WAIT_MAX, [&] { return sink.open; }))
            sink.gate_timed_out = true;
    }
    sink.threads.push_back(std::this_thread::get_id());
    sink.writes.emplace_back(bytes, size);
    if (sink.writes.size() > sink.fail_at) {
        errno = sink.fail_errno;
        return false;
    }
    return true;
}

// Script text of lines of different lengths, as put_text gets it.
std::vector<std::string> some_lines(std::size_t count)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i)
        lines.push_back("B1 " + std::to_string(i * 7919 % 100003) + " -" + std::string(i % 13, '7') + " \r\n");
    return lines;
}

std::string joined(const std::vector<std::string> &parts)
{
    std::string whole;
    for (const std::string &part : parts)
        whole += part;
    return whole;
}

struct ring_case {
    std::size_t block_size, ring_blocks;
    std::uint64_t threaded_from;
    std::size_t lines;
};

// Blocks of the least size a script writer takes and larger; rings of two
// and more; the thread from the first block, from part-way and never.
const ring_case ring_cases[] = {
    {RECORD_ROOM, 2, 0, 3000},     {RECORD_ROOM, 3, 0, 3000},   {RECORD_ROOM + 1, 4, 0, 3000},
    {1000, 2, 5000, 3000},         {1000, 5, 5000, 3000},       {4096, 4, 0, 20000},
    {4096, 4, 1 << 30, 2000},      {65536, 2, 0, 20000},        {65536, 4, 0, 10},
    {1000, 3, 0, 0},
};

class Ring : public ::testing::TestWithParam<ring_case> {};

TEST_P(Ring, HandsEveryBlockWholeAndInOrder)
{
    const ring_case &c = GetParam();
    recording_sink sink;
    std::vector<char> block(c.block_size);
    script_writer out{.write = record_write, .sink = &sink, .block = block.data(), .block_size = block.size()};
    const std::vector<std::string> lines = some_lines(c.lines);
    {
        block_writer ring(out, {.ring_blocks = c.ring_blocks, .threaded_from = c.threaded_from});
        for (const std::string &line : lines)
            put_text(out, line);
        EXPECT_TRUE(ring.finish());
        // Released at the end: the sink has everything once finish returns.
        EXPECT_EQ(joined(sink.writes), joined(lines));
    }
    EXPECT_EQ(out.block, block.data()) << "the script writer's own block is given back";
    EXPECT_EQ(out.write, &record_write) << "the script writer's sink is given back";
    // Every block but the last is full, and those up to threaded_from went
    // from this thread, the others from one other thread.
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < sink.writes.size(); ++i) {
        if (i + 1 < sink.writes.size()) {
            EXPECT_EQ(sink.writes[i].size(), c.block_size) << i;
        }
        EXPECT_EQ(sink.threads[i] == std::this_thread::get_id(), bytes < c.threaded_from) << i;
        bytes += sink.writes[i].size();
    }
}

INSTANTIATE_TEST_SUITE_P(BlockWriter, Ring, ::testing::ValuesIn(ring_cases), [](const auto &row) {
    const ring_case &c = row.param;
    return "block_" + std::to_string(c.block_size) + "_ring_" + std::to_string(c.ring_blocks) + "_from_" +
           std::to_string(c.threaded_from) + "_lines_" + std::to_string(c.lines);
});

// A write that fails, on either thread: its errno is told, no block after
// it reaches the sink, and the blocks before it are there whole.
TEST(BlockWriter, AFailedWriteIsToldAndNothingIsWrittenAfterIt)
{
    for (const std::uint64_t threaded_from : {std::uint64_t{0}, std::uint64_t{1 << 30}})
        for (const std::size_t fail_at : {0u, 1u, 5u, 40u}) {
            recording_sink sink;
            sink.fail_at = fail_at;
            sink.fail_errno = ENOSPC;
            std::vector<char> block(1000);
            script_writer out{.write = record_write, .sink = &sink, .block = block.data(), .block_size = block.size()};
            const std::vector<std::string> lines = some_lines(4000);
            block_writer ring(out, {.ring_blocks = 3, .threaded_from = threaded_from});
            for (const std::string &line : lines)
                put_text(out, line);
            EXPECT_FALSE(ring.finish()) << fail_at;
            EXPECT_EQ(out.write_error, ENOSPC) << fail_at;
            ASSERT_EQ(sink.writes.size(), fail_at + 1) << "blocks written after the failed one, " << threaded_from;
            EXPECT_EQ(joined(sink.writes), joined(lines).substr(0, (fail_at + 1) * block.size())) << fail_at;
        }
}

// A failure on the writer thread that comes without an errno is still a
// failure.
TEST(BlockWriter, AFailedWriteWithoutAReasonIsAnIOError)
{
    recording_sink sink;
    sink.fail_at = 2;
    sink.fail_errno = 0;
    std::vector<char> block(1000);
    script_writer out{.write = record_write, .sink = &sink, .block = block.data(), .block_size = block.size()};
    block_writer ring(out, {.ring_blocks = 2, .threaded_from = 0});
    for (const std::string &line : some_lines(2000))
        put_text(out, line);
    EXPECT_FALSE(ring.finish());
    EXPECT_EQ(out.write_error, EIO);
}

// While the writer is held in its first write, the converting thread hands
// over the blocks that fill the rest of the ring without waiting, and the
// end waits for every block.
TEST(BlockWriter, TheConvertingThreadWaitsOnlyOnAFullRing)
{
    constexpr std::size_t ring_blocks = 4;
    recording_sink sink;
    sink.gated = true;
    std::vector<char> block(RECORD_ROOM);
    script_writer out{.write = record_write, .sink = &sink, .block = block.data(), .block_size = block.size()};
    block_writer ring(out, {.ring_blocks = ring_blocks, .threaded_from = 0});
    std::string handed;
    for (std::size_t i = 0; i + 1 < ring_blocks; ++i) {
        const std::string text(block.size(), static_cast<char>('a' + i));
        put_text(out, text);
        ASSERT_TRUE(flush_script(out));  // returns with the writer still held
        handed += text;
    }
    // Opened from another thread, as a writer that finishes later would.
    std::thread opener([&] { sink.open_gate(); });
    const std::string last(10, 'z');
    put_text(out, last);
    EXPECT_TRUE(ring.finish());
    opener.join();
    EXPECT_FALSE(sink.gate_timed_out) << "a block was written on the converting thread, which held the gate";
    EXPECT_EQ(joined(sink.writes), handed + last);
}

// The setting holds for any placement file; an unusable one, or none,
// gives the size the program's own rule gives: from the first block for a
// large file, else from WRITER_THREAD_FROM (none on one CPU).
TEST(BlockWriter, TheSizeWhereTheThreadStartsMayBeGiven)
{
    const auto by_rule = [](std::uint64_t from) { return may_run_on_several_cpus() ? from : NO_THREAD; };
    constexpr std::uint64_t LARGE = WRITER_THREAD_FROM_THE_START_FOR;
    ASSERT_EQ(setenv("ZIRK_WRITER_THREAD_FROM", "12345", 1), 0);
    EXPECT_EQ(writer_thread_from(0), 12345u);
    EXPECT_EQ(writer_thread_from(LARGE), 12345u);
    for (const char *unusable : {"", "12k", "-1", " 5", "99999999999999999999999"}) {
        ASSERT_EQ(setenv("ZIRK_WRITER_THREAD_FROM", unusable, 1), 0);
        EXPECT_EQ(writer_thread_from(0), by_rule(WRITER_THREAD_FROM)) << unusable;
        EXPECT_EQ(writer_thread_from(LARGE), by_rule(0)) << unusable;
    }
    ASSERT_EQ(unsetenv("ZIRK_WRITER_THREAD_FROM"), 0);
    for (const std::uint64_t input_size : {std::uint64_t{0}, std::uint64_t{10'000'000}, LARGE - 1})
        EXPECT_EQ(writer_thread_from(input_size), by_rule(WRITER_THREAD_FROM)) << input_size;
    EXPECT_EQ(writer_thread_from(LARGE), by_rule(0));
}

}  // namespace
