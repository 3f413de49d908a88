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

TEST_P(PassCase, GivesItsScriptAndWarningsWhateverTheBlockSizeAndBuild)
{
    const pass_case &c = GetParam();
    for (bool baseline : {false, true}) {
        const build_choice build(baseline);
        for (std::size_t block_size : {1u, 2u, 7u, 4096u}) {
            memory_result result = convert_in_memory(c.placement, block_size);
            EXPECT_EQ(result.script, script_of(c.body)) << "block size " << block_size << ", " << build.name();
            EXPECT_EQ(result.warnings, c.warnings) << "block size " << block_size << ", " << build.name();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Conversion, PassCase, ::testing::ValuesIn(pass_cases),
                         [](const auto &row) { return case_name(row.param.what); });

class RecordCase : public ::testing::TestWithParam<record_case> {};

TEST_P(RecordCase, GivesItsScriptLineAndWarningsInShortAndLongLinesAndEitherBuild)
{
    // Short and long lines take different ways through the pass; leading
    // spaces make a line long without changing its fields.
    const record_case &c = GetParam();
    for (bool baseline : {false, true}) {
        const build_choice build(baseline);
        for (const std::string &lead : {std::string(), std::string(70, ' ')}) {
            const memory_result result = convert_in_memory(record_placement(c, lead));
            EXPECT_EQ(result.script, record_script(c)) << "lead " << lead.size() << ", " << build.name();
            EXPECT_EQ(result.warnings, c.warnings) << "lead " << lead.size() << ", " << build.name();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Conversion, RecordCase, ::testing::ValuesIn(record_cases),
                         [](const auto &row) { return record_case_name(row.param); });

// Placement texts whose rules change what their author meant, and what
// the pass says about them; the script is the one the rules give.
struct warning_case {
    const char *what;
    std::string placement;
    std::vector<std::string> body;
    std::vector<std::string> warnings;
};

const std::string no_section = "0: no record was converted: it has no line beginning with \"$SMD-TOP\" or "
                               "\"$SMD-BOTTOM\"";
const std::string long_line =
    "line is longer than 125 characters; what follows its 126th is read as a line of its own";

const warning_case warning_cases[] = {
    {"the rest of a long record line gives a record of its own",
     "$SMD-TOP\nC1 1 2 " + std::string(119, 'x') + "R 0 1234\nC2 3 4\n",
     {"TOP", "B1 1 2 ", "B1 0 1234 ", "B1 3 4 "}, {"2: " + long_line}},
    {"the rest of a long line that ends a section", "$SMD-TOP\nC1 1 2" + std::string(120, ' ') + "$END\nC2 3 4\n",
     {"TOP", "B1 1 2 "}, {"2: " + long_line}},
    {"a long line told once however many pieces it has",
     "$SMD-TOP\n" + std::string(120, ' ') + "C1 1 2" + std::string(120, ' ') + "C2 3 4C3 5 6\n",
     {"TOP", "B1 1 2 ", "B1 3 4 ", "B1 5 6 "}, {"2: " + long_line}},
    {"the rest of a long line that is ignored is not told", "$SMD-TOP\nC1 1 2 " + std::string(125, 'x') + "*\n",
     {"TOP", "B1 1 2 "}, {}},
    {"lines ending in CR alone, told once", "$SMD-TOP\rC1 1 2\rC2 3 4\r\n$END\r\n", {"TOP"}, {
         "1: carriage return without a line feed: lines that end in CR alone run together (saved with old Mac "
         "line ends?)",
         "0: no record was converted: its lines end in a carriage return alone, so they run together"}},
    {"doubled CRs before a line feed join nothing", "$SMD-TOP\r\r\nC1 1 2\r\r\n", {"TOP", "B1 1 2 "}, {}},
    {"a CR at the very end joins no lines", "$SMD-TOP\nC1 1 2\r", {"TOP", "B1 1 2 "}, {}},
    {"NUL bytes, told once", "$SMD-TOP\nC1 1\0 2\nC2 3\0 4\nC3 5 6\n"s, {"TOP", "B1 5 6 "},
     {"2: NUL byte: the rest of its line is ignored (is the file UTF-16, or no text?)",
      "2: record has fewer than three fields; no script line written",
      "3: record has fewer than three fields; no script line written"}},
    {"a UTF-8 byte order mark hides a first marker", "\xef\xbb\xbf$SMD-TOP\nC1 1 2\n", {},
     {"1: the file begins with a UTF-8 byte order mark, which is read as part of its first line (save it "
      "without one)",
      "0: no record was converted: the byte order mark hides the marker on its first line"}},
    {"a UTF-16 file", "\xff\xfe$\0S\0M\0D\0-\0T\0O\0P\0\n\0"s, {},
     {"1: the file begins with a UTF-16 byte order mark: it is no 8-bit text (save it as ASCII or UTF-8)",
      "1: NUL byte: the rest of its line is ignored (is the file UTF-16, or no text?)",
      "0: no record was converted: the file is UTF-16 text, and zirk reads 8-bit text"}},
    {"near markers in and out of sections",
     "$Smd-Bottom\n\t$END\n$SMD-TOP\nC1 1 2\n  $SMD-BOTTOM 5 6\n$end\n",
     {"TOP", "B1 1 2 ", "B1 5 6 "},
     {"1: \"$Smd-Bottom\" is no marker: markers are upper case and begin the line",
      "2: \"\\t$END\" is no marker: markers are upper case and begin the line",
      "5: \"  $SMD-BOTTOM\" is no marker: markers are upper case and begin the line",
      "6: \"$end\" is no marker: markers are upper case and begin the line"}},
    {"markers with more after them are no near markers", "$SMD-TOPSIDE\nC1 1 2\n$ENDE\n", {"TOP", "B1 1 2 "}, {}},
    {"a position file of another tool", "Designator,Mid X,Mid Y\nC1,10.5,20\n", {}, {no_section}},
    {"fields are quoted with their bytes escaped and long ones cut",
     "$SMD-TOP\nC1 1\x1b[2J\"\\\x80 " + std::string(50, '7') + "y\n",
     {"TOP", "B1 1 1908874353 "},
     {"2: X \"1\\x1b[2J\\\"\\\\\\x80\" is read as 1",
      "2: Y \"" + std::string(40, '7') + "...\" is outside -2147483648 to 2147483647 and wraps to 1908874353"}},
};

class WarningCase : public ::testing::TestWithParam<warning_case> {};

TEST_P(WarningCase, ToldWithTheScriptUnchanged)
{
    const warning_case &c = GetParam();
    for (std::size_t block_size : {1u, 7u, 4096u}) {
        const memory_result result = convert_in_memory(c.placement, block_size);
        EXPECT_EQ(result.script, script_of(c.body)) << "block size " << block_size;
        EXPECT_EQ(result.warnings, c.warnings) << "block size " << block_size;
    }
}

INSTANTIATE_TEST_SUITE_P(Conversion, WarningCase, ::testing::ValuesIn(warning_cases),
                         [](const auto &row) { return case_name(row.param.what); });

TEST(WarningLog, PrintsTheFirstFewOfEachKindAndCountsTheRest)
{
    std::vector<std::string> printed;
    warning_log log{.file_name = "b.ins", .print = [](void *sink, std::string_view line) {
                        static_cast<std::vector<std::string> *>(sink)->emplace_back(line);
                    },
                    .sink = &printed};
    for (unsigned long line = 1; line <= 25; ++line)
        log_warning(log, warning_kind::no_number, line, "no number");
    log_warning(log, warning_kind::no_records, 0, "nothing");
    log_summary(log);
    ASSERT_EQ(printed.size(), WARNINGS_SHOWN + 2);
    EXPECT_EQ(printed.front(), "b.ins:1: warning: no number");
    EXPECT_EQ(printed[WARNINGS_SHOWN - 1], "b.ins:10: warning: no number");
    EXPECT_EQ(printed[WARNINGS_SHOWN], "b.ins: warning: nothing");
    EXPECT_EQ(printed.back(), "b.ins: warning: 15 more not shown: coordinate fields that hold no number");
    EXPECT_EQ(warnings_found(log), 26u);
}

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
