#include "convert.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "conversion_cases.h"
#include "memory_pass.h"

namespace {

using namespace conversion_cases;

std::string example_file(const char *name)
{
    std::ifstream in(std::string(ZIRK_EXAMPLES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Conversion, TheWorkedExampleGivesItsScriptByteForByte)
{
    const std::string placement = example_file("board.ins"), expected = example_file("board.cmd");
    ASSERT_FALSE(placement.empty());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(convert_in_memory(placement).script, expected);

    std::string with_crlf;
    for (char c : placement)
        with_crlf += c == '\n' ? "\r\n" : std::string(1, c);
    EXPECT_EQ(convert_in_memory(with_crlf).script, expected);
}

class PassCase : public ::testing::TestWithParam<pass_case> {};

TEST_P(PassCase, GivesItsScriptAndWarningsWhateverTheBlockSize)
{
    const pass_case &c = GetParam();
    for (std::size_t block_size : {1u, 2u, 7u, 4096u}) {
        memory_result result = convert_in_memory(c.placement, block_size);
        EXPECT_EQ(result.script, script_of(c.body)) << "block size " << block_size;
        EXPECT_EQ(result.warnings, c.warnings) << "block size " << block_size;
    }
}

INSTANTIATE_TEST_SUITE_P(Conversion, PassCase, ::testing::ValuesIn(pass_cases),
                         [](const auto &row) { return case_name(row.param.what); });

class RecordCase : public ::testing::TestWithParam<record_case> {};

TEST_P(RecordCase, GivesItsScriptLineAndWarningsInShortAndLongLines)
{
    // Short and long lines take different ways through the pass; leading
    // spaces make a line long without changing its fields.
    const record_case &c = GetParam();
    for (const std::string &lead : {std::string(), std::string(70, ' ')}) {
        const memory_result result = convert_in_memory(record_placement(c, lead));
        EXPECT_EQ(result.script, record_script(c)) << "lead " << lead.size();
        EXPECT_EQ(result.warnings, c.warnings) << "lead " << lead.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Conversion, RecordCase, ::testing::ValuesIn(record_cases),
                         [](const auto &row) { return record_case_name(row.param); });

TEST(Conversion, FieldsLongerThanTheirWidthAreReadWhole)
{
    const std::string ref(3 * FIELD_MAX_CHARS, 'R');
    const std::string x = std::string(2 * FIELD_MAX_CHARS, '0') + "1234";
    const std::string y = std::string(FIELD_MAX_CHARS, '0').insert(0, 1, '-') + "56.000000000000000000";
    EXPECT_EQ(convert_in_memory("$SMD-TOP\n" + ref + " " + x + " " + y + "\n").script,
              script_of({"TOP", "B1 1234 -56 "}));
}

TEST(Conversion, OutputBlocksChangeNothing)
{
    // Records of every length up to the longest, so that blocks fill up
    // to each byte of their room.
    std::string placement = "$SMD-TOP\n";
    for (unsigned i = 0; i < 200; ++i) {
        placement += "C1 " + std::to_string(i * 1001) + " -" + std::to_string(i) + "\n";
        if (i % 3 == 0)
            placement += "C2 -2147483648 -" + std::to_string(i * 10000001) + "\n";
    }
    const std::string expected = convert_in_memory(placement).script;
    for (std::size_t out_block = RECORD_ROOM; out_block < RECORD_ROOM + 48; ++out_block)
        EXPECT_EQ(convert_in_memory(placement, 4096, out_block).script, expected) << out_block;
    EXPECT_EQ(convert_in_memory(placement, 4096, 100).script, expected);
}

TEST(Conversion, ReadErrorEndsThePassAndIsKept)
{
    memory_result result = convert_in_memory("$SMD-TOP\nC1 1 2\nC2 3 4\n", 4, 4096, 16);
    EXPECT_EQ(result.read_error, EIO);
    EXPECT_EQ(result.script, script_of({"TOP", "B1 1 2 "}));
}

}  // namespace
