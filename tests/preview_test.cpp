// The picture: drawn well-formed with a mark for each record line, the
// example's as it is kept, records left out and warned drawn apart, large
// boards as cells, and texts made valid UTF-8.
#include "preview.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "conversion_cases.h"
#include "memory_pass.h"
#include "xml_check.h"

namespace {

using namespace conversion_cases;

// The script of a placement text and its picture.
std::pair<std::string, std::string> drawn(std::string_view placement, std::string_view name = "f.ins")
{
    memory_result result = convert_in_memory(placement, {.picture = true, .file_name = name});
    return {std::move(result.script), std::move(result.svg)};
}

// How many record lines the script has in its top and in its bottom
// sections.
std::pair<std::size_t, std::size_t> script_records(const std::string &script)
{
    std::pair<std::size_t, std::size_t> records{0, 0};
    bool bottom = false;
    for (std::size_t start = 0; start < script.size(); start = script.find('\n', start) + 1) {
        const std::string_view line(script.data() + start, script.find('\n', start) - start);
        if (line.starts_with("%SMD-"))
            bottom = line.starts_with("%SMD-BOTTOM");
        if (line.starts_with("B1 "))
            ++(bottom ? records.second : records.first);
    }
    return records;
}

// How many marks the picture shows as placed (with or without a warning)
// on each side.
std::pair<std::size_t, std::size_t> picture_marks(const std::string &svg)
{
    const std::size_t bottom = svg.find("<g class=\"side bottom\">");
    auto count = [&](std::size_t from, std::size_t to) {
        std::size_t marks = 0;
        for (const char *mark : {"<circle class=\"placed\"", "<circle class=\"warned\""})
            for (std::size_t at = svg.find(mark, from); at < to; at = svg.find(mark, at + 1))
                ++marks;
        return marks;
    };
    return {count(0, bottom), count(bottom, svg.size())};
}

// The picture of a placement text is well-formed XML, and it shows as
// many marks on each side as the script has record lines there.
void expect_picture_matches_script(const std::string &placement)
{
    const auto [script, svg] = drawn(placement);
    EXPECT_EQ(script, convert_in_memory(placement).script) << "the picture changes the script";
    EXPECT_EQ(xml_fault(svg), "");
    EXPECT_EQ(picture_marks(svg), script_records(script));
}

class PassCasePicture : public ::testing::TestWithParam<pass_case> {};

TEST_P(PassCasePicture, IsWellFormedWithAMarkForEachRecordLine)
{
    expect_picture_matches_script(GetParam().placement);
}

INSTANTIATE_TEST_SUITE_P(Preview, PassCasePicture, ::testing::ValuesIn(pass_cases),
                         [](const auto &row) { return case_name(row.param.what); });

class RecordCasePicture : public ::testing::TestWithParam<record_case> {};

TEST_P(RecordCasePicture, IsWellFormedWithAMarkForEachRecordLine)
{
    expect_picture_matches_script(record_placement(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Preview, RecordCasePicture, ::testing::ValuesIn(record_cases),
                         [](const auto &row) { return record_case_name(row.param); });

TEST(Preview, TheExamplesPictureIsWhatZirkDrawsToday)
{
    std::ifstream ins(std::string(ZIRK_EXAMPLES_DIR) + "/board.ins", std::ios::binary),
        svg(std::string(ZIRK_EXAMPLES_DIR) + "/board.svg", std::ios::binary);
    std::ostringstream placement, picture;
    placement << ins.rdbuf();
    picture << svg.rdbuf();
    ASSERT_FALSE(picture.str().empty());
    EXPECT_EQ(drawn(placement.str(), "examples/board.ins").second, picture.str())
        << "draw it again: zirk --preview examples/board.svg examples/board.ins";
}

TEST(Preview, LeftOutAndWarnedRecordsAreDrawnApart)
{
    const auto svg = drawn("$SMD-BOTTOM\nC1 10 20\nU2 30 40\nR3 1.5 6\nQ4 7\n").second;
    EXPECT_NE(svg.find("<circle class=\"left-out\""), std::string::npos);
    EXPECT_NE(svg.find("<title>U2 X -30 Y 40, line 3, left out for its reference</title>"), std::string::npos);
    EXPECT_NE(svg.find("<title>R3 X -1 Y 6, line 4: X &quot;1.5&quot; is read as 1</title>"), std::string::npos);
    EXPECT_NE(svg.find("0 placed, 0 left out, 0 warnings; no section of this side was converted"), std::string::npos);
    EXPECT_NE(svg.find("2 placed, 1 left out, 2 warnings"), std::string::npos);
    EXPECT_NE(svg.find("Bottom side, X as the script writes it (negated)"), std::string::npos);
}

TEST(Preview, ALargeBoardIsDrawnAsCellsWithinABound)
{
    std::string placement = "$SMD-TOP\n";
    for (int i = 0; i < 30000; ++i)
        placement.append("C").append(std::to_string(i)).append(" ").append(std::to_string(i % 997 * 13))
            .append(" ").append(std::to_string(i / 7)).append("\n");
    const auto [script, svg] = drawn(placement);
    EXPECT_EQ(xml_fault(svg), "");
    EXPECT_NE(svg.find("<rect class=\"cell\""), std::string::npos);
    EXPECT_EQ(svg.find("<circle class=\"placed\""), std::string::npos);
    EXPECT_NE(svg.find("30000 placed"), std::string::npos);
    EXPECT_NE(svg.find("marks: drawn as cells shaded"), std::string::npos);
    EXPECT_LT(svg.size(), 2u << 20);
}

TEST(Preview, TextsAreValidUtf8AndEscaped)
{
    struct text_case {
        std::string bytes, xml;
    };
    const text_case cases[] = {
        {"R<1>&\"'", "R&lt;1&gt;&amp;&quot;&apos;"},
        {"Platine_\xc3\xbc \xce\xa9 \xe6\x9d\xbf", "Platine_\xc3\xbc \xce\xa9 \xe6\x9d\xbf"},
        {"\xff\xc3(\xe6\x9d", "\xef\xbf\xbd\xef\xbf\xbd(\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xc0\xaf\xed\xa0\x80\xef\xbf\xbe", ""},  // overlong, surrogate, U+FFFE: each byte replaced
        {std::string("\x01\t\x7f", 3), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    };
    std::string replaced;
    for (int i = 0; i < 8; ++i)
        replaced.append("\xef\xbf\xbd");
    for (const text_case &c : cases) {
        const std::string xml = xml_text(c.bytes);
        EXPECT_EQ(xml_fault(std::string("<t>").append(xml).append("</t>")), "") << c.bytes;
        EXPECT_EQ(xml, c.xml.empty() ? replaced : c.xml) << c.bytes;
    }
}

}  // namespace
