// The placement file read ahead on the reader thread, in memory: every row
// of the pass's tables gives its script and warnings whatever the ring and
// its blocks, a read that fails on the reader thread fails the pass with
// its errno where it fails on one thread, and the end of the input, a
// Ctrl-Z, NULs, carriage returns and the lines after the end marker read
// as on one thread.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "block_reader.h"
#include "conversion_cases.h"
#include "memory_pass.h"
#include "size_setting.h"

namespace {

using namespace conversion_cases;
using namespace std::string_literals;

// Rings as small as they may be, with blocks of a byte or a few, and one
// of the program's shape with smaller blocks.
const block_reader_config rings[] = {
    {.ring_blocks = 2, .block_size = 1},
    {.ring_blocks = 2, .block_size = 7},
    {.ring_blocks = 3, .block_size = 64},
    {.ring_blocks = READER_RING_BLOCKS, .block_size = 4096},
};

std::string ring_shown(const block_reader_config &ring)
{
    return std::to_string(ring.ring_blocks) + " blocks of " + std::to_string(ring.block_size);
}

TEST(ReadAhead, EveryRowOfThePassTablesGivesItsScriptAndWarnings)
{
    std::vector<pass_case> rows(std::begin(pass_cases), std::end(pass_cases));
    rows.insert(rows.end(), std::begin(warning_cases), std::end(warning_cases));
    for (const pass_case &c : rows)
        for (const block_reader_config &ring : rings) {
            const memory_result result =
                convert_in_memory(c.placement, {.in_block_size = ring.block_size, .read_ahead = &ring});
            EXPECT_EQ(result.script, script_of(c.body)) << c.what << ", " << ring_shown(ring);
            EXPECT_EQ(result.warnings, c.warnings) << c.what << ", " << ring_shown(ring);
            EXPECT_EQ(result.read_error, 0) << c.what << ", " << ring_shown(ring);
        }
}

// Placement files whose reading fails at every byte, read on one thread
// and on the reader thread alike: before and after the end marker, around
// a Ctrl-Z and the bytes after it, a NUL and carriage returns, lone ones
// among them.
const std::string failing_inputs[] = {
    "$SMD-TOP\nC1 1 2\nC2 3 4\n$END\n$SMD-BOTTOM\nC3 5 6\nC4 7 8\n",
    "$SMD-TOP\r\nC1 1 2\r\nC2 3 4\x1a\r\nC3 5 6\r\n$END\r\n",
    "$SMD-TOP\nC1 1\0 2\nC2 3 4\rC5 1 1\r\r\nC6 2 2\n$SMD-BOTTOM\nC7 3 3"s,
};

TEST(ReadAhead, AReadThatFailsOnTheReaderThreadFailsWhereItFailsOnOneThread)
{
    for (const std::string &input : failing_inputs)
        for (std::size_t fail_after = 0; fail_after <= input.size(); ++fail_after)
            for (const block_reader_config &ring : rings) {
                const memory_result one = convert_in_memory(
                    input, {.in_block_size = ring.block_size, .fail_after = fail_after, .log = true});
                const memory_result ahead = convert_in_memory(
                    input, {.in_block_size = ring.block_size, .fail_after = fail_after, .log = true,
                            .read_ahead = &ring});
                const std::string shown = "failing after " + std::to_string(fail_after) + " of " +
                                          std::to_string(input.size()) + ", " + ring_shown(ring);
                EXPECT_EQ(ahead.read_error, one.read_error) << shown;
                EXPECT_EQ(ahead.script, one.script) << shown;
                EXPECT_EQ(ahead.warnings, one.warnings) << shown;
                EXPECT_EQ(ahead.log_lines, one.log_lines) << shown;
            }
    // The failure is told with its errno, before the end marker only.
    const block_reader_config ring = rings[0];
    EXPECT_EQ(convert_in_memory(failing_inputs[0], {.in_block_size = 1, .fail_after = 20, .read_ahead = &ring})
                  .read_error,
              EIO);
    EXPECT_EQ(convert_in_memory(failing_inputs[0], {.in_block_size = 1, .fail_after = 40, .read_ahead = &ring})
                  .read_error,
              0);
}

TEST(ReadAhead, TheSizeFromWhichAFileIsReadAheadIsSetInTheEnvironment)
{
    const std::uint64_t by_rule = may_run_on_several_cpus() ? READER_THREAD_FROM : NO_THREAD;  // none on one CPU
    ASSERT_EQ(setenv("ZIRK_READER_THREAD_FROM", "12345", 1), 0);
    EXPECT_EQ(reader_thread_from(), 12345u);
    for (const char *unusable : {"", "12k", "-1", " 5", "99999999999999999999999"}) {
        ASSERT_EQ(setenv("ZIRK_READER_THREAD_FROM", unusable, 1), 0);
        EXPECT_EQ(reader_thread_from(), by_rule) << unusable;
    }
    ASSERT_EQ(unsetenv("ZIRK_READER_THREAD_FROM"), 0);
    EXPECT_EQ(reader_thread_from(), by_rule);
}

}  // namespace
