#include "convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion_cases.h"
#include "memory_pass.h"

namespace {

using namespace conversion_cases;

TEST(Conversion, WorkedExampleByteForByte)
{
    const std::string placement = "PLACEMENT LIST\n"
                                  "$SMD-TOP\n"
                                  "*REF  X  Y  ROT*\n"
                                  "C1 1000 2000 90\n"
                                  "U1 3000 4000 0\n"
                                  "R12  -150   75 180\n"
                                  "$SMD-BOTTOM\n"
                                  "C7 0 500 0\n"
                                  "D2 2500.4 -1200 270\n"
                                  "$END\n";
    const std::string expected = "LOGFILE \r\nCommand GRID 0  \r\nText 1 1 \r\n"
                                 "%SMD-TOP \r\nCommand MASK\r\nOpcode 81 1 \r\nOpcode 82 0 \r\n"
                                 "Opcode 183 0 \r\nCommand ZIRK \r\nCommand COMP \r\n"
                                 "B1 1000 2000 \r\nB1 -150 75 \r\n"
                                 "%SMD-BOTTOM \r\nCommand MASK\r\nOpcode 81 0 \r\nOpcode 82 1 \r\n"
                                 "Opcode 183 0 \r\nCommand ZIRK \r\nCommand COMP \r\n"
                                 "B1 -0 500 \r\nB1 -2500 -1200 \r\n"
                                 "Command GRID 0  \r\nText 25 25 \r\n";
    EXPECT_EQ(convert_in_memory(placement).script, expected);

    std::string with_crlf;
    for (char c : placement)
        with_crlf += c == '\n' ? "\r\n" : std::string(1, c);
    EXPECT_EQ(convert_in_memory(with_crlf).script, expected);
}


TEST(Conversion, ScanAndSectionsWhateverTheBlockSize)
{
    for (const pass_case &c : pass_cases)
        for (std::size_t block_size : {1, 2, 7, 4096}) {
            memory_result result = convert_in_memory(c.placement, block_size);
            EXPECT_EQ(result.script, script_of(c.body)) << c.what << ", block size " << block_size;
            EXPECT_EQ(result.warnings, c.warnings) << c.what << ", block size " << block_size;
        }
}


TEST(Conversion, RecordLines)
{
    // Short and long lines take different ways through the pass; leading
    // spaces make a line long without changing its fields.
    for (const record_case &c : record_cases)
        for (const std::string &lead : {std::string(), std::string(70, ' ')})
            EXPECT_EQ(convert_in_memory(record_placement(c, lead)).script, record_script(c))
                << c.record << (c.side == SIDE_TOP ? " on top" : " on bottom") << ", lead " << lead.size();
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
    for (int i = 0; i < 200; ++i) {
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
    memory_source source{"$SMD-TOP\nC1 1 2\nC2 3 4\n", 0, 16};
    std::vector<char> in_block(4 + LINE_READ_AHEAD), out_block(4096);
    std::string script;
    std::vector<std::string> warnings;
    line_reader in{.read = read_memory, .source = &source, .block = in_block.data(), .block_size = 4};
    script_writer out{.write = write_memory, .sink = &script, .block = out_block.data(), .block_size = 4096};
    conversion pass{.in_file = in, .out_file = out, .warn = keep_warning, .listener = &warnings};
    scan(pass);
    flush_script(out);
    EXPECT_EQ(in.read_error, EIO);
    EXPECT_EQ(script, script_of({"TOP", "B1 1 2 "}));
}

}  // namespace
