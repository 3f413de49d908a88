// The line reader: the pieces it hands out and their bitmaps, for any
// block size, and a read error.
#include "line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion_cases.h"
#include "memory_pass.h"

namespace {

using namespace std::string_literals;

// Each line handed out, as "LINE:text", with "\n" after the text when a
// line feed ended it; and each line's bitmaps checked against its text.
std::vector<std::string> lines_of(const std::string &input, std::size_t block_size, int *error = nullptr,
                                  std::size_t fail_after = std::string::npos)
{
    // The source only views the input and the reader is given pointers to the source and the
    // block, so all of them have to outlive the reading loop.
    memory_source source{input, 0, fail_after};
    std::vector<char> block(block_size + LINE_READ_AHEAD);
    line_reader in({.read = read_memory, .source = &source, .block = block.data(), .block_size = block_size});
    std::vector<std::string> lines;
    // Declared outside the loop because its state after the last, failing read_line is checked
    // too: its text must then be empty.
    placement_line line;
    while (in.read_line(line)) {
        const std::string_view text = line.text;
        std::uint64_t spaces = 0, digits = 0, stars = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Bit i stands for character i, and bit 63 also for everything after it. A star at
            // index 80 therefore sets bit 63 of the stars, while spaces and digits from index 64
            // on set nothing.
            const std::uint64_t bit = std::uint64_t{1} << std::min<std::size_t>(i, 63);
            if (i < 64) {
                spaces |= text[i] == ' ' ? bit : 0;
                digits |= text[i] >= '0' && text[i] <= '9' ? bit : 0;
            }
            stars |= text[i] == '*' ? bit : 0;
        }
        EXPECT_EQ(line.spaces, spaces) << text;
        EXPECT_EQ(line.digits, digits) << text;
        EXPECT_EQ(line.stars, stars) << text;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string_view::npos) << "a line end in the text";
        // Reads one byte past the view on purpose: it must be readable and a line end or NUL, even
        // where a piece was cut for length or ended by a Ctrl-Z.
        const char after = text.data()[text.size()];
        EXPECT_TRUE(after == '\n' || after == '\r' || after == '\0') << "byte " << int(after) << " after " << text;
        lines.push_back(std::to_string(line.number) + ":" + std::string(text) + (line.ends_line ? "\n" : ""));
    }
    EXPECT_TRUE(line.text.empty());
    if (error)
        *error = in.read_failure();
    return lines;
}

// Defined above the table that is built from them, since objects in one file are initialized in
// order.
const std::string c63(63, 'x'), c64(64, 'x'), c100(100, 'x'), c125(125, 'x'), c126(126, 'x'), c130(130, 'x');

struct reader_case {
    // Also becomes the test's name through case_name, so each row needs a different text.
    const char *what;
    // A row with a NUL in it needs the s suffix, or the string would end at that NUL.
    std::string input;
    std::vector<std::string> lines;
};

// A piece holds at most 126 characters, its line feed counted and carriage returns not. So 125
// characters and LF fit in one, while 126 fill it and leave the LF as an empty piece with the same
// line number. After a NUL the rest of the line is dropped, the piece shows no line feed, and the
// next line still counts on: "AB\0CD\nE\n" gives 1:AB, then 2:E.
const reader_case reader_cases[] = {
    {"empty input", "", {}},
    {"LF, CR LF and a last line without LF", "A\nB\r\nC", {"1:A\n", "2:B\n", "3:C"}},
    {"empty lines", "\n\r\n", {"1:\n", "2:\n"}},
    {"a lone CR is dropped and ends nothing", "A\rB\n\r\r", {"1:AB\n"}},
    {"many CRs inside a line", "A\r\r\r\r\rB\r\r\n", {"1:AB\n"}},
    {"Ctrl-Z ends the input mid-line", "A\nB\x1a$SMD-TOP\nC\n", {"1:A\n", "2:B"}},
    {"Ctrl-Z right after a line feed", "A\r\n\x1a" "B\n", {"1:A\n"}},
    {"NUL ends the usable text, not the line", "AB\0CD\nE\n"s, {"1:AB", "2:E\n"}},
    {"NUL first", "\0$END\n"s, {"1:"}},
    {"125 characters and LF are one piece", c125 + "\nE\n", {"1:" + c125 + "\n", "2:E\n"}},
    {"125 characters and CR LF are one piece", c125 + "\r\nE", {"1:" + c125 + "\n", "2:E"}},
    {"126 characters leave the LF as a piece", c126 + "\r\nE", {"1:" + c126, "1:\n", "2:E"}},
    {"130 characters are cut after 126", c130 + "\n", {"1:" + c126, "1:xxxx\n"}},
    {"CRs do not count towards a piece", "x\r" + c125.substr(1) + "\r\r\n", {"1:" + c125 + "\n"}},
    {"the cut can fall on a NUL", c126 + "\0yz\n"s, {"1:" + c126, "1:"}},
    {"lines on both sides of 64 characters", c63 + "\r\n" + c64 + "\r\n" + c100 + "\n",
     {"1:" + c63 + "\n", "2:" + c64 + "\n", "3:" + c100 + "\n"}},
    {"stars stay, in short and long lines", "*R X*\r\n" + c100.substr(0, 80) + "*\r\n" + c64 + "*\nA\n",
     {"1:*R X*\n", "2:" + c100.substr(0, 80) + "*\n", "3:" + c64 + "*\n", "4:A\n"}},
    {"tabs and other control characters stay", "A\tB\v\n" + c100 + "\t\f\r\n", {"1:A\tB\v\n", "2:" + c100 + "\t\f\n"}},
};

class ReaderCase : public ::testing::TestWithParam<reader_case> {};

TEST_P(ReaderCase, HandsOutThePiecesWhateverTheBlockSize)
{
    const reader_case &c = GetParam();
    // The smallest sizes split lines and CR LF pairs between reads, 126 to 128 lie around the
    // piece limit, and 4096 holds any input of the table in one block.
    for (std::size_t block_size : {1u, 2u, 3u, 7u, 126u, 127u, 128u, 4096u})
        EXPECT_EQ(lines_of(c.input, block_size), c.lines) << "block size " << block_size;
}

INSTANTIATE_TEST_SUITE_P(LineReader, ReaderCase, ::testing::ValuesIn(reader_cases),
                         [](const auto &row) { return conversion_cases::case_name(row.param.what); });

TEST(LineReader, EveryLineOfALargeBlockComesOutWhole)
{
    // Lines of 1 to 75 characters, ending in LF or CR LF, in blocks that
    // hold many of the stretches whose masks are taken at once.
    std::string input;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < 5000; ++i) {
        std::string text = std::to_string(i) + std::string(i % 71, i % 5 ? 'x' : ' ');
        input += text + (i % 3 ? "\r\n" : "\n");
        expected.push_back(std::to_string(i + 1) + ":" + text + "\n");
    }
    // As a std::size_t, it gives all the sizes in the braced list below one type, which the loop
    // needs. The input is about 200,000 bytes, so even the largest block, 131,072, has to be
    // refilled.
    const std::size_t stretch = STRETCH_BYTES;
    for (std::size_t block_size : {stretch - 1, stretch + 1, 3 * stretch + 17, std::size_t{1} << 17})
        EXPECT_EQ(lines_of(input, block_size), expected) << "block size " << block_size;
}

TEST(LineReader, ReadErrorEndsTheInputAndIsKept)
{
    for (std::size_t block_size : {1u, 3u, 4096u}) {
        int error = 0;
        // The three bytes before the failure are "A\nB", so B still comes out, as a piece without
        // a line feed.
        EXPECT_EQ(lines_of("A\nB\nC\n", block_size, &error, 3), (std::vector<std::string>{"1:A\n", "2:B"}));
        EXPECT_EQ(error, EIO);
    }
}

TEST(LineReader, TheBytesAfterACtrlZThatBeganTheFileBeginItStill)
{
    // A Ctrl-Z before any piece was handed out: the piece after it is the
    // file's first, which may begin with a byte order mark, and continues
    // nothing.
    for (const auto &[input, flags] : {std::pair{"\x1a\xef\xbb\xbf" "A\n"s, unsigned{LINE_BOM_UTF8}},
                                       std::pair{"\x1a" "A\n"s, 0u}})
        for (std::size_t block_size : {1u, 4096u}) {
            memory_source source{input, 0, std::string::npos};
            std::vector<char> block(block_size + LINE_READ_AHEAD);
            line_reader in({.read = read_memory, .source = &source, .block = block.data(), .block_size = block_size});
            placement_line line;
            // The Ctrl-Z is the first byte, so the input ends before any piece; only
            // read_past_ctrl_z lets reading go on.
            EXPECT_FALSE(in.read_line(line));
            ASSERT_TRUE(in.read_past_ctrl_z());
            ASSERT_TRUE(in.read_line(line));
            // Leaves out the Ctrl-Z in front and the LF at the end. The byte order mark stays in
            // the text, and the flag reports it.
            EXPECT_EQ(line.text, input.substr(1, input.size() - 2));
            // Compared as a whole, so that any further flag, such as one for a continued line,
            // fails the test too.
            EXPECT_EQ(line.flags, flags) << "block size " << block_size;
        }
}

}  // namespace
