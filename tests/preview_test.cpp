// The picture: drawn well-formed and inert with a mark for each record
// line and the log's count of warnings, the example's as it is kept,
// records left out and warned drawn apart, one window at one scale fitted
// to the parts, stacks, ids, empty sides, no two labels overlapping on
// crowded boards, large boards as cells, and texts made valid UTF-8.
#include "preview.h"
#include "preview_xml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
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

// Where each side's panel is in the picture's text.
struct side_text {
    std::string_view top, bottom;
};

side_text sides_of(const std::string &svg)
{
    const std::size_t top = svg.find("<g class=\"side top\">"), bottom = svg.find("<g class=\"side bottom\">"),
                      end = svg.find("<g class=\"legend\">");
    return {std::string_view(svg).substr(top, bottom - top), std::string_view(svg).substr(bottom, end - bottom)};
}

std::size_t occurrences(std::string_view text, std::string_view what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A reference: its letters and a number.
std::string reference(std::string_view letters, long number)
{
    return std::string(letters).append(std::to_string(number));
}

std::string record(std::string_view ref, long x, long y)
{
    return std::string(ref).append(" ").append(std::to_string(x)).append(" ").append(std::to_string(y)).append("\n");
}

// How many parts the picture shows as placed (with or without a warning)
// on each side.
std::pair<std::size_t, std::size_t> picture_marks(const std::string &svg)
{
    auto count = [](std::string_view side) {
        return occurrences(side, "class=\"part placed\"") + occurrences(side, "class=\"part warned\"");
    };
    const side_text sides = sides_of(svg);
    return {count(sides.top), count(sides.bottom)};
}

// The value of an attribute of the first element at or after from.
double attribute(std::string_view text, std::size_t from, std::string_view name)
{
    const std::size_t at = text.find(std::string(" ").append(name).append("=\""), from);
    return at == std::string_view::npos ? std::nan("") : std::strtod(std::string(text.substr(at + name.size() + 3, 24)).c_str(), nullptr);
}

// The page place of each part of a side, by its id.
struct part_place {
    std::string id;
    double x, y;
};

std::vector<part_place> part_places(std::string_view side)
{
    std::vector<part_place> places;
    for (std::size_t at = side.find("<g id=\""); at != std::string_view::npos; at = side.find("<g id=\"", at + 1)) {
        const std::size_t end = side.find('"', at + 7);
        const std::size_t circle = side.find("<circle", at);
        places.push_back({std::string(side.substr(at + 7, end - at - 7)), attribute(side, circle, "cx"),
                          attribute(side, circle, "cy")});
    }
    return places;
}

// The number in the picture's "N warnings in all".
long warnings_in_all(const std::string &svg)
{
    const std::size_t at = svg.find(" in all, as the log counts them");
    const std::size_t start = svg.rfind('>', at) + 1;
    return std::strtol(svg.substr(start, at - start).c_str(), nullptr, 10);
}

// The picture of a placement text is well-formed XML with nothing that
// runs or reaches outside it, shows as many marks on each side as the
// script has record lines there, counts the warnings the pass told, and
// gives no tick "-0".
void expect_picture_matches_script(const std::string &placement)
{
    const memory_result result = convert_in_memory(placement, {.picture = true});
    const std::string &svg = result.svg;
    EXPECT_EQ(result.script, convert_in_memory(placement).script) << "the picture changes the script";
    EXPECT_EQ(xml_fault(svg), "");
    EXPECT_EQ(inert_fault(svg), "");
    EXPECT_EQ(picture_marks(svg), script_records(result.script));
    EXPECT_EQ(warnings_in_all(svg), static_cast<long>(result.warnings.size()));
    for (std::size_t at = svg.find("class=\"tick\""); at != std::string::npos; at = svg.find("class=\"tick\"", at + 1)) {
        const std::size_t start = svg.find('>', at) + 1;
        const std::string tick = svg.substr(start, svg.find('<', start) - start);
        EXPECT_FALSE(tick.starts_with('-') && tick.find_first_not_of("-0.kMG") == std::string::npos) << tick;
    }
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
    EXPECT_NE(svg.find("<g id=\"U2\" class=\"part left-out\">"), std::string::npos);
    EXPECT_NE(svg.find("<title>U2 X -30 (file 30) Y 40, line 3, left out for its reference</title>"),
              std::string::npos);
    EXPECT_NE(svg.find("<title>R3 X -1 (file 1) Y 6, line 4: X &quot;1.5&quot; is read as 1</title>"),
              std::string::npos);
    EXPECT_NE(svg.find(">0 placed, 0 left out, 0 warnings<"), std::string::npos);
    EXPECT_NE(svg.find(">no section of this side was converted<"), std::string::npos);
    EXPECT_NE(svg.find(">2 placed, 1 left out, 2 warnings<"), std::string::npos);
    EXPECT_NE(svg.find("Bottom side, seen from below"), std::string::npos);
    EXPECT_NE(svg.find("X as the script writes it: the file's X negated"), std::string::npos);
}

// When the log notes that the file looks like a unit with decimals, the
// picture says so under its title, and only then.
TEST(Preview, SaysTheLogsUnitNoteUnderTheTitle)
{
    const std::string note = "The log notes: most coordinates have a fraction:";
    const auto millimetres = drawn("$SMD-TOP\nC1 12.5 3.25\nC2 14.75 3.5\n$SMD-BOTTOM\nC3 1.5 2\n$END\n").second;
    const std::size_t at = millimetres.find(note);
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(at, millimetres.find("<g class=\"side top\">"));
    // Half of the coordinates: the log does not note it.
    EXPECT_EQ(drawn("$SMD-TOP\nC1 12.5 3.5\nC2 14 3\n$END\n").second.find(note), std::string::npos);
}

// A board far from the origin fills its panels, both at one scale, and a
// part beneath another is drawn at the mirror place; the origin is shown
// by a marker at the edge.
TEST(Preview, OneWindowFitsBothSidesAtOneScaleMirrored)
{
    const auto svg = drawn("$SMD-TOP\nC1 150000 80000\nC2 150800 80300\nC3 150400 80100\n"
                           "$SMD-BOTTOM\nD1 150000 80000\nD2 150600 80200\n$END\n").second;
    const side_text sides = sides_of(svg);
    std::vector<part_place> top = part_places(sides.top), bottom = part_places(sides.bottom);
    ASSERT_EQ(top.size(), 3u);
    ASSERT_EQ(bottom.size(), 2u);
    auto by_id = [](const part_place &a, const part_place &b) { return a.id < b.id; };
    std::sort(top.begin(), top.end(), by_id);
    std::sort(bottom.begin(), bottom.end(), by_id);
    const std::size_t top_frame = sides.top.find("class=\"frame\""), bottom_frame = sides.bottom.find("class=\"frame\"");
    const double top_left = attribute(sides.top, top_frame, "x"), width = attribute(sides.top, top_frame, "width"),
                 height = attribute(sides.top, top_frame, "height");
    const double bottom_left = attribute(sides.bottom, bottom_frame, "x");
    EXPECT_EQ(width, attribute(sides.bottom, bottom_frame, "width"));
    EXPECT_EQ(height, attribute(sides.bottom, bottom_frame, "height"));
    // C1, C2: 800 units apart in X, 300 in Y.
    const auto [x_min, x_max] = std::minmax({top[0].x, top[1].x, top[2].x});
    const auto [y_min, y_max] = std::minmax({top[0].y, top[1].y, top[2].y});
    EXPECT_TRUE(x_max - x_min >= width / 2 || y_max - y_min >= height / 2) << x_max - x_min << " of " << width;
    const double scale = (top[1].x - top[0].x) / 800;  // C2 - C1
    EXPECT_NEAR((bottom[0].x - bottom[1].x) / 600, scale, 0.001);  // D1 - D2, mirrored
    EXPECT_NEAR((top[0].y - top[1].y) / 300, scale, 0.001);
    // D1 is beneath C1: at the mirror place in its panel, at the same height.
    EXPECT_EQ(top[0].id, "C1");
    EXPECT_EQ(bottom[0].id, "D1");
    EXPECT_NEAR(top[0].x - top_left, bottom_left + width - bottom[0].x, 0.11);
    EXPECT_EQ(top[0].y, bottom[0].y);
    EXPECT_NE(sides.top.find("class=\"origin-marker\""), std::string::npos);
    const std::size_t origin = sides.top.find(">0,0 is ");
    ASSERT_NE(origin, std::string::npos);
    EXPECT_NE(sides.top.substr(origin, 40).find(" left, "), std::string::npos);
    EXPECT_NE(sides.top.substr(origin, 40).find(" down<"), std::string::npos);
}

// A part far from the rest does not shrink them, on a small board as on
// a large one: the window is fitted to the bulk, which spans at least
// half a panel, and the far part is an arrow at the panel's edge with its
// reference and coordinates.
TEST(Preview, AnOutlierIsAnArrowAtTheEdgeAndTheBulkFillsThePanel)
{
    for (const long parts : {5, 10, 100}) {
        std::string placement = "$SMD-TOP\n";
        for (long i = 0; i + 1 < parts; ++i)
            placement += record(reference("C", i), 1000 + i % 10 * 100, 2000 + i / 10 * 100 + i % 3 * 40);
        placement += record("FAR1", 50000000, 2500) + "$SMD-BOTTOM\n" + record("B1", 1200, 2300) + "$END\n";
        const auto svg = drawn(placement).second;
        const std::string_view top = sides_of(svg).top;
        const std::size_t frame = top.find("class=\"frame\"");
        const double width = attribute(top, frame, "width"), height = attribute(top, frame, "height");
        double x_min = HUGE_VAL, x_max = -HUGE_VAL, y_min = HUGE_VAL, y_max = -HUGE_VAL;
        for (const part_place &p : part_places(top))
            if (p.id != "FAR1")
                x_min = std::min(x_min, p.x), x_max = std::max(x_max, p.x), y_min = std::min(y_min, p.y),
                y_max = std::max(y_max, p.y);
        EXPECT_TRUE(x_max - x_min >= width / 2 || y_max - y_min >= height / 2)
            << parts << " parts: " << x_max - x_min << " of " << width;
        const std::size_t far = top.find("<g id=\"FAR1\"");
        ASSERT_NE(far, std::string_view::npos);
        const std::string_view mark = top.substr(far, top.find("</g>", far) - far);
        EXPECT_NE(mark.find("<path class=\"outlier-arrow\""), std::string_view::npos) << parts << " parts";
        EXPECT_NE(mark.find(">FAR1 X 50000000 Y 2500</text>"), std::string_view::npos) << parts << " parts";
        expect_picture_matches_script(placement);
    }
}

// A warned part has a ring of a fixed size on the page, and the caption
// lists it with a link to its mark; a stack's ring and count are as large
// at any board size.
TEST(Preview, WarnedPartsAndStacksStandOutOnADenseBoard)
{
    std::string placement = "$SMD-TOP\n";
    for (long i = 0; i < 600; ++i)
        placement += record(reference("C", i), i % 30 * 1000, i / 30 * 1000);
    placement += "W1 500.5 500\n";
    for (int i = 0; i < 30; ++i)
        placement += "S1 15500 15500\n";
    const auto svg = drawn(placement + "$END\n").second;
    const std::size_t ring = svg.find("<circle class=\"warn-ring\"");
    ASSERT_NE(ring, std::string::npos);
    EXPECT_GE(attribute(svg, ring, "r"), 6);
    EXPECT_NE(svg.find("<a href=\"#W1\"><text class=\"caption warned-link\""), std::string::npos);
    EXPECT_NE(svg.find(">warned: W1 line 602<"), std::string::npos);
    const std::size_t stack = svg.find("<g class=\"stack\">");
    ASSERT_NE(stack, std::string::npos);
    EXPECT_GE(attribute(svg, svg.find("class=\"ring\"", stack), "r"), 6);
    const std::size_t badge = svg.find("<text class=\"badge\"", stack);
    ASSERT_NE(badge, std::string::npos);
    EXPECT_GE(attribute(svg, badge, "font-size"), 9);
    EXPECT_EQ(svg.compare(svg.find('>', badge), 6, ">\xc3\x97" "30<"), 0);
    EXPECT_NE(svg.find("; S1 X 15500 Y 15500, line 632</title>"), std::string::npos) << "every part of the stack named";
}

// Places too near one another to be pointed at apart, at any size the
// drawing may take, are one group whose tooltip names each of their parts;
// their own marks keep their ids but give up their tooltips.
TEST(Preview, PlacesTooNearToPointAtApartAreNamedTogether)
{
    std::string placement = "$SMD-TOP\n";
    for (long i = 0; i < 50; ++i)
        placement += record(reference("C", i), i % 10 * 100000, i / 10 * 100000);
    placement += record("N1", 500000, 250000) + record("N2", 500010, 250000) + "$END\n";
    const std::string svg = drawn(placement).second;
    const std::size_t group = svg.find("<g class=\"near\"><title>2 parts near one another: N1 X 500000 Y 250000, line 52; "
                                       "N2 X 500010 Y 250000, line 53</title>");
    ASSERT_NE(group, std::string::npos);
    const std::string_view inside = std::string_view(svg).substr(group, svg.find("</g>\n</g>", group) - group);
    EXPECT_NE(inside.find("<g id=\"N1\" class=\"part placed\"><circle"), std::string_view::npos);
    EXPECT_NE(inside.find("<g id=\"N2\" class=\"part placed\"><circle"), std::string_view::npos);
    EXPECT_EQ(occurrences(svg, "<g class=\"near\">"), 1u);
    EXPECT_NE(svg.find(">1 group of marks too near one another to point at apart, named together<"), std::string::npos);
    expect_picture_matches_script(placement);
}

// The origin's distance is told to figures of its own, however coarse the
// ticks of a board spread over most of the 32-bit range.
TEST(Preview, TheOriginsDistanceIsToldWhateverTheTicksStep)
{
    const auto svg = drawn("$SMD-TOP\nC1 -2147483648 -2147483000\nC2 -2147000000 -2147480000\n"
                           "$SMD-BOTTOM\nC3 -2147483648 2147483647\n$END\n").second;
    const std::size_t origin = svg.find(">0,0 is ");
    ASSERT_NE(origin, std::string::npos);
    EXPECT_EQ(svg.substr(origin, 19), ">0,0 is 330M right<");
}

TEST(Preview, TickLabelsHaveTheDecimalsTheirStepNeeds)
{
    struct tick_case {
        std::string placement, tick;
    };
    const tick_case cases[] = {
        {"$SMD-TOP\nC1 0 0\nC2 1 1\n", ">0.2<"},
        {"$SMD-TOP\nC1 0 0\nC2 2000000 1000000\n", ">500k<"},
        {"$SMD-TOP\nC1 -2147483648 0\nC2 2147483647 0\n", ">-2G<"},
        {"$SMD-BOTTOM\nC1 0 0\nC2 3 7\n", ">-2<"},
    };
    for (const tick_case &c : cases) {
        const std::string svg = drawn(c.placement).second;
        EXPECT_NE(svg.find(c.tick), std::string::npos) << c.placement;
        expect_picture_matches_script(c.placement);
    }
}

TEST(Preview, AStackIsOneMarkWithItsCount)
{
    const auto svg = drawn("$SMD-TOP\nC1 0 0\nC2 0 0\nU3 0 0\nR1 100 100\n").second;
    const std::string_view top = sides_of(svg).top;
    EXPECT_EQ(occurrences(top, "<g class=\"stack\">"), 1u);
    EXPECT_EQ(occurrences(top, ">\xc3\x97" "3<"), 1u);
    EXPECT_EQ(occurrences(top, "class=\"ring\""), 1u);
    EXPECT_NE(top.find("<title>3 parts at one place: C1 X 0 Y 0, line 2; C2 X 0 Y 0, line 3; U3 X 0 Y 0, line 4, "
                       "left out for its reference</title>"),
              std::string_view::npos);
    EXPECT_NE(top.find(">1 place holds more than one part<"), std::string_view::npos);
    EXPECT_EQ(occurrences(top, "<text class=\"ref"), 1u);  // C1, for the stack
    EXPECT_NE(top.find(">R1</text></g>"), std::string_view::npos);
}

// Each part has an id of its own, its reference, which a link to the
// picture with "#" and the reference highlights; the marks of a reference
// given more than once answer together, to one group with its id.
TEST(Preview, IdsAreTheReferencesAndRepeatsAnswerTogether)
{
    // References that differ only past byte 61, past what a mark keeps,
    // in a control byte, in a byte that is no UTF-8, or in a character
    // escaped in XML, each its own.
    const std::string refs[] = {"C1", "C1", "C1__2", "C_1", "_2", "C\x01", "\"<&'>", "\xc3\x9c" "1", "\xff\xfe",
                                std::string(60, 'R'), std::string(59, 'R') + "S", std::string(80, 'L'), "C1",
                                std::string(61, 'M') + std::string(18, 'a'), std::string(61, 'M') + std::string(18, 'b'),
                                std::string(64, 'N') + "a", std::string(64, 'N') + "b", "a\x01" "b", "a\x02" "b",
                                "a\\x01" "b", "\xfe", std::string(60, '<') + "1", std::string(60, '<') + "2"};
    std::string placement = "$SMD-TOP\n";
    for (std::size_t i = 0; i < std::size(refs); ++i)
        placement += refs[i] + " " + std::to_string(i * 10) + " 5\n";
    placement += "$SMD-BOTTOM\nC1 5 5\nC1 7 5\n";
    const std::string svg = drawn(placement).second;
    std::set<std::string> ids;
    std::size_t parts = 0;
    for (std::size_t at = svg.find(" id=\""); at != std::string::npos; at = svg.find(" id=\"", at + 1)) {
        const std::string id = svg.substr(at + 5, svg.find('"', at + 5) - at - 5);
        EXPECT_TRUE(ids.insert(id).second) << "id given twice: " << id;
        parts += svg.compare(at + 6 + id.size(), 13, " class=\"part ") == 0;
    }
    EXPECT_EQ(parts, std::size(refs) - 3) << "every reference given once";
    for (const std::string &id : std::vector<std::string>{"C1__2", "C_1", "_2", "\xc3\x9c" "1", "&quot;&lt;&amp;&apos;&gt;", "C\\x01",
                                 "\\xff\\xfe", "a\\x01b", "a\\x02b", "a\\\\x01b", std::string(60, 'R'), std::string(59, 'R') + "S"})
        EXPECT_EQ(ids.count(id), 1u) << id;
    std::string sixty_lt;
    for (int i = 0; i < 60; ++i)
        sixty_lt += "&lt;";
    EXPECT_EQ(ids.count(sixty_lt + "1"), 1u) << "sixty \"<\" kept whole";
    // C1's five marks, on both sides, in one group.
    const std::size_t group = svg.find("<g id=\"C1\" class=\"copies\">");
    ASSERT_NE(group, std::string::npos);
    EXPECT_EQ(occurrences(std::string_view(svg).substr(group, svg.find("</g>", group) - group), "<circle"), 5u);
    EXPECT_NE(svg.find(".copies:target circle {"), std::string::npos);
    EXPECT_NE(svg.find(".part:target circle {"), std::string::npos);
    EXPECT_NE(svg.find(".part:hover circle"), std::string::npos);
    // A reference past what a mark keeps is cut with "…" and the hash of
    // the whole in its tooltip; a label cut keeps both ends.
    const std::size_t cut = svg.find("<title>" + std::string(PREVIEW_REF_KEPT, 'L') + "\xe2\x80\xa6~");
    ASSERT_NE(cut, std::string::npos);
    EXPECT_EQ(svg.substr(cut + 7 + PREVIEW_REF_KEPT + 4 + 16, 3), " X ");
    EXPECT_NE(svg.find(">RRRRR\xe2\x80\xa6RRRRRS</text>"), std::string::npos);
    expect_picture_matches_script(placement);
}

// A tooltip holds a record's every warning whole, and a stack's names
// every part up to its bound of bytes, then says it was cut and how many
// it leaves.
TEST(Preview, TooltipsHoldEveryWarningAndSayWhenCut)
{
    const std::string x = "123456789012345678901234567.5", y = "98765432109876543210987654.5";
    const memory_result result = convert_in_memory("$SMD-TOP\nC1 " + x + " " + y + "\n$END\n", {.picture = true});
    ASSERT_EQ(result.warnings.size(), 1u);
    const std::string &warning = result.warnings[0];
    const std::string text = warning.substr(warning.find("warning: ") + 9);
    EXPECT_NE(result.svg.find(xml_text(text) + "</title>"), std::string::npos) << text;
    std::string stack = "$SMD-TOP\n";
    for (long i = 0; i < 300; ++i)
        stack += record(reference("C_A_LONG_REFERENCE_", i), 100, 100);
    const auto svg = drawn(stack + record("R1", 0, 0) + "$END\n").second;
    const std::size_t title = svg.find("<g class=\"stack\"><title>");
    ASSERT_NE(title, std::string::npos);
    const std::size_t end = svg.find("</title>", title);
    EXPECT_LE(end - title, 4096u + 200);
    const std::string_view tail = std::string_view(svg).substr(0, end);
    EXPECT_TRUE(tail.ends_with(" more, this list cut at 4 kB: the script has every one")) << tail.substr(tail.size() - 80);
    EXPECT_NE(svg.find("C_A_LONG_REFERENCE_0 X 100 Y 100, line 2; C_A_LONG_REFERENCE_1 X"), std::string::npos);
}

TEST(Preview, AnEmptySideSaysSo)
{
    const auto svg = drawn("$SMD-TOP\nC1 5 5\n$SMD-BOTTOM\n").second;
    const side_text sides = sides_of(svg);
    EXPECT_NE(sides.bottom.find(">no components on this side<"), std::string_view::npos);
    EXPECT_EQ(sides.bottom.find("class=\"tick\""), std::string_view::npos);
    EXPECT_EQ(sides.bottom.find("units of the file"), std::string_view::npos);
    EXPECT_EQ(sides.top.find("no components"), std::string_view::npos);
}

// The picture has a size of its own in CSS pixels, which zooming the page
// enlarges, and the view box that draws it whole at any size; it prints
// whole in landscape, light in any scheme, and has colours for a dark
// scheme on the screen and a title.
TEST(Preview, HasItsOwnSizeAndPrints)
{
    const auto svg = drawn("$SMD-TOP\nC1 5 5\n").second;
    const std::string root = svg.substr(svg.find("<svg"), svg.find('>', svg.find("<svg")) - svg.find("<svg"));
    const double width = attribute(root, 0, "width"), height = attribute(root, 0, "height");
    EXPECT_GT(width, 800);
    EXPECT_GT(height, 600);
    EXPECT_NE(root.find(" viewBox=\"0 0 " + std::to_string(static_cast<int>(width)) + " " +
                        std::to_string(static_cast<int>(height)) + "\""),
              std::string::npos) << root;
    EXPECT_EQ(svg.find("<title>zirk: what the script places for f.ins</title>"), svg.find('>', svg.find("<svg")) + 2);
    for (const char *rule : {"@media print", "size: landscape", "@media screen and (prefers-color-scheme: dark)"})
        EXPECT_NE(svg.find(rule), std::string::npos) << rule;
    EXPECT_EQ(svg.find("@media (prefers"), std::string::npos) << "a dark scheme that would print dark";
}

TEST(Preview, ALargeBoardIsDrawnAsCellsWithinABound)
{
    std::string placement = "$SMD-TOP\n";
    for (int i = 0; i < 30000; ++i)
        placement.append(i == 5 ? "U" : "C").append(std::to_string(i)).append(" ")
            .append(std::to_string(i % 997 * 13)).append(i == 7 ? ".5" : "").append(" ")
            .append(std::to_string(i / 7)).append("\n");
    const auto [script, svg] = drawn(placement);
    EXPECT_EQ(xml_fault(svg), "");
    EXPECT_NE(svg.find("<rect class=\"cell\""), std::string::npos);
    EXPECT_EQ(svg.find("class=\"part placed\""), std::string::npos);
    EXPECT_NE(svg.find("29999 placed, 1 left out, 1 warning"), std::string::npos);
    EXPECT_NE(svg.find("marks: drawn as cells, shaded by density"), std::string::npos);
    EXPECT_NE(svg.find("parts X 0 to 12948, Y 0 to 4285<"), std::string::npos) << "the parts' own extent";
    EXPECT_EQ(occurrences(sides_of(svg).top, "<rect class=\"cell warned-cell\""), 1u);
    EXPECT_NE(svg.find(" placed, 1 warned, "), std::string::npos);
    EXPECT_NE(svg.find("shape-rendering: crispEdges"), std::string::npos);
    EXPECT_EQ(svg.find("stack-cell\""), std::string::npos) << "no two parts at one place";
    // Every cell inside the panel.
    const std::string_view top = sides_of(svg).top;
    const std::size_t frame = top.find("class=\"frame\"");
    const double left = attribute(top, frame, "x"), right = left + attribute(top, frame, "width");
    const double upper = attribute(top, frame, "y"), lower = upper + attribute(top, frame, "height");
    for (std::size_t at = top.find("<rect class=\"cell"); at != std::string_view::npos;
         at = top.find("<rect class=\"cell", at + 1)) {
        EXPECT_GE(attribute(top, at, "x"), left);
        EXPECT_LE(attribute(top, at, "x") + attribute(top, at, "width"), right + 0.11);
        EXPECT_GE(attribute(top, at, "y"), upper);
        EXPECT_LE(attribute(top, at, "y") + attribute(top, at, "height"), lower + 0.11);
    }
    EXPECT_LT(svg.size(), 2u << 20);
}

// Cells drawn of both sides are the same size, and neighbouring cells
// share their edges: no gap and no overlap between them.
TEST(Preview, CellsAreTheSameSizeInBothPanelsWithoutSeams)
{
    std::string placement = "$SMD-TOP\n";
    for (long i = 0; i < 25000; ++i)
        placement += record(reference("C", i), i % 250 * 40, i / 250 * 40);
    placement += "$SMD-BOTTOM\n";
    for (long i = 0; i < 25000; ++i)
        placement += record(reference("D", i), i % 160 * 10, i / 160 * 10);
    const std::string svg = drawn(placement + "$END\n").second;
    std::set<double> sizes[2];
    const side_text sides = sides_of(svg);
    int which = 0;
    for (std::string_view side : {sides.top, sides.bottom}) {
        struct cell {
            double x, y, width, height;
        };
        std::vector<cell> cells;
        for (std::size_t at = side.find("<rect class=\"cell"); at != std::string_view::npos;
             at = side.find("<rect class=\"cell", at + 1))
            cells.push_back({attribute(side, at, "x"), attribute(side, at, "y"), attribute(side, at, "width"),
                             attribute(side, at, "height")});
        ASSERT_GT(cells.size(), 100u);
        std::map<std::pair<double, double>, const cell *> at_corner;
        for (const cell &c : cells) {
            at_corner[{c.x, c.y}] = &c;
            sizes[which].insert(std::round(c.width * 10) / 10);
        }
        std::size_t neighbours = 0;
        for (const cell &c : cells) {
            // The cell to the right begins where this one ends, to the
            // tenth; the one below likewise.
            for (const cell &d : cells)
                if (d.y == c.y && d.x > c.x && d.x < c.x + c.width + 0.5) {
                    EXPECT_NEAR(d.x, c.x + c.width, 0.01) << "a seam or overlap at " << c.x << "," << c.y;
                    ++neighbours;
                }
        }
        EXPECT_GT(neighbours, 50u);
        ++which;
    }
    // The widths but those cut at the panel's edge: the most common one is
    // the same in both panels.
    EXPECT_EQ(*sizes[0].rbegin(), *sizes[1].rbegin());
}

// The grid form rings the cells that hold a stack: one among the marks
// before the side turned to cells, its parts far apart in the file, and
// two after, one with its parts on neighbouring lines, one with its parts
// thousands of lines apart.
TEST(Preview, CellsHoldingAStackAreRinged)
{
    std::string placement = "$SMD-TOP\n";
    for (long i = 0; i < 30000; ++i) {
        placement += record(reference("C", i), i % 200 * 50, i / 200 * 50);
        if (i == 5000)  // at C100's place, far from it in the file
            placement += record("S1", 100 % 200 * 50, 100 / 200 * 50);
        if (i == 25000)  // at C25000's
            placement += record("S2", i % 200 * 50, i / 200 * 50);
        if (i == 29000)  // at C22000's, far from it in the file
            placement += record("S3", 22000 % 200 * 50, 22000 / 200 * 50);
    }
    const std::string svg = drawn(placement + "$END\n").second;
    EXPECT_EQ(occurrences(svg, "<circle class=\"ring stack-cell\""), 3u);
    // Past the marks, stacks are found through a table that forgets: the
    // count is said to be at least.
    EXPECT_NE(svg.find(">at least 3 cells hold a place of more than one part, ringed<"), std::string::npos);
}

// Far parts of a side drawn as cells, far enough to be beyond the window
// at the cells' coarse size, do not shrink the rest either: the
// window is fitted to the bulk, and each far part, one told before the
// side turned to cells and two after, is an arrow at the panel's edge
// with its reference and coordinates, as the marks form draws them.
TEST(Preview, FarPartsOfCellsAreArrowsAndLeaveTheBulkThePanel)
{
    std::string placement = "$SMD-TOP\n";
    for (long i = 0; i < 25000; ++i) {
        placement += record(reference("C", i), i % 250 * 40, i / 250 * 40);
        if (i == 100)
            placement += record("FAR2", -500000000, 5000);
    }
    placement += record("FAR", 900000000, 0) + record("FAR3", 3000, 700000000);
    const std::string svg = drawn(placement + "$END\n").second;
    EXPECT_NE(svg.find(">3 far from the rest, outside the window, drawn as arrows<"), std::string::npos);
    const std::string_view top = sides_of(svg).top;
    for (const char *far : {"FAR", "FAR2", "FAR3"}) {
        const std::size_t at = top.find(std::string("<g id=\"") + far + "\"");
        ASSERT_NE(at, std::string_view::npos) << far;
        const std::string_view mark = top.substr(at, top.find("</g>", at) - at);
        EXPECT_NE(mark.find("<path class=\"outlier-arrow\""), std::string_view::npos) << far;
        EXPECT_NE(mark.find("<text class=\"outlier"), std::string_view::npos) << far << " its text drawn";
    }
    EXPECT_NE(top.find(">FAR X 900000000 Y 0</text>"), std::string_view::npos);
    EXPECT_NE(top.find(">FAR2 X -500000000 Y 5000</text>"), std::string_view::npos);
    EXPECT_NE(top.find(">FAR3 X 3000 Y 700000000</text>"), std::string_view::npos);
    EXPECT_EQ(occurrences(top, "<path class=\"outlier-arrow\""), 3u);
    EXPECT_EQ(xml_fault(svg), "");
    // The parts' 10,000 units span most of the panel.
    const double width = attribute(top, top.find("class=\"frame\""), "width");
    double left = HUGE_VAL, right = -HUGE_VAL;
    for (std::size_t at = top.find("<rect class=\"cell"); at != std::string_view::npos;
         at = top.find("<rect class=\"cell", at + 1))
        left = std::min(left, attribute(top, at, "x")),
        right = std::max(right, attribute(top, at, "x") + attribute(top, at, "width"));
    EXPECT_GE(right - left, width / 2);
}

// A part far from the rest, or a coordinate wrapped past 32 bits, leaves
// a side drawn as cells fine: the window is fitted to the bulk, which
// spans at least half the panel in more than a hundred cells, and the far
// part is an arrow. The grid form says that its parts are not found by
// reference.
TEST(Preview, OneFarPartLeavesTheCellsFine)
{
    struct far_case {
        const char *what;
        long columns, pitch;
        std::string far;
    };
    const far_case cases[] = {
        {"a part far off", 250, 40, record("FAR1", 50000000, 2500)},
        {"a wrapped coordinate", 160, 1250, record("FAR1", 1000, -2147483648L)},
    };
    for (const far_case &c : cases) {
        std::string placement = "$SMD-TOP\n";
        for (long i = 0; i < 25000; ++i) {
            placement += record(reference("C", i), i % c.columns * c.pitch, i / c.columns * c.pitch);
            if (i == 20500)
                placement += c.far;
        }
        const std::string svg = drawn(placement + "$END\n").second;
        const std::string_view top = sides_of(svg).top;
        const std::size_t frame = top.find("class=\"frame\"");
        const double width = attribute(top, frame, "width"), height = attribute(top, frame, "height");
        double left = HUGE_VAL, right = -HUGE_VAL, upper = HUGE_VAL, lower = -HUGE_VAL;
        std::size_t cells = 0;
        for (std::size_t at = top.find("<rect class=\"cell"); at != std::string_view::npos;
             at = top.find("<rect class=\"cell", at + 1), ++cells) {
            left = std::min(left, attribute(top, at, "x"));
            right = std::max(right, attribute(top, at, "x") + attribute(top, at, "width"));
            upper = std::min(upper, attribute(top, at, "y"));
            lower = std::max(lower, attribute(top, at, "y") + attribute(top, at, "height"));
        }
        EXPECT_GT(cells, 100u) << c.what;
        EXPECT_TRUE(right - left >= width / 2 || lower - upper >= height / 2)
            << c.what << ": " << right - left << " of " << width << ", " << lower - upper << " of " << height;
        const std::size_t far = top.find("<g id=\"FAR1\"");
        ASSERT_NE(far, std::string_view::npos) << c.what;
        EXPECT_NE(top.substr(far, 400).find("<path class=\"outlier-arrow\""), std::string_view::npos) << c.what;
        EXPECT_NE(top.find(">1 far from the rest, outside the window, drawn as arrows<"), std::string_view::npos) << c.what;
        EXPECT_NE(top.find(">a part in a cell is not found by #reference<"), std::string_view::npos);
        EXPECT_EQ(xml_fault(svg), "");
    }
}

// Cells are shaded by how many parts a unit of area holds: a cell at the
// board's edge that holds half a cell's columns of parts is as dark as a
// full one. The board is one whose last cells hold half their columns.
TEST(Preview, CellsAreShadedByDensity)
{
    constexpr long PITCH = 16, PARTS = 30000;
    auto board = [](long columns) {
        std::string placement = "$SMD-TOP\n";
        for (long i = 0; i < PARTS; ++i)
            placement += record(reference("C", i), i % columns * PITCH, i / columns * PITCH);
        return placement + "$END\n";
    };
    long columns = 0;
    for (long n = 180; n < 300 && columns == 0; n += 2) {
        preview model;
        convert_in_memory(board(n), {.listener = &model});
        const density_grid &grid = model.sides[SIDE_TOP].grid;
        const double x_max = static_cast<double>((n - 1) * PITCH);
        const double last = grid.x0 + std::floor((x_max - grid.x0) / grid.cell) * grid.cell;
        if (std::fmod(last, PITCH) == 0 && x_max - last + PITCH == grid.cell / 2)
            columns = n;
    }
    ASSERT_NE(columns, 0) << "no board whose last cells hold half their columns";
    const std::string svg = drawn(board(columns)).second;
    const std::string_view top = sides_of(svg).top;
    std::map<double, std::vector<double>> shades_by_column;
    for (std::size_t at = top.find("<rect class=\"cell"); at != std::string_view::npos;
         at = top.find("<rect class=\"cell", at + 1))
        shades_by_column[attribute(top, at, "x")].push_back(attribute(top, at, "fill-opacity"));
    ASSERT_GT(shades_by_column.size(), 4u);
    const std::vector<double> &inside = std::next(shades_by_column.begin(), 2)->second,
                              &edge = shades_by_column.rbegin()->second;
    const double inner = inside[inside.size() / 2], outer = edge[edge.size() / 2];
    EXPECT_NEAR(outer, inner, 0.1 * inner) << columns << " columns: an edge cell " << outer << ", one inside " << inner;
}

// Of many far parts of a side drawn as cells, a bounded few are kept and
// drawn as arrows, the furthest out; the caption counts them all and says
// how many are drawn.
TEST(Preview, ManyFarPartsOfCellsAreCountedAndTheFurthestDrawn)
{
    std::string placement = "$SMD-TOP\n";
    for (long i = 0; i < 25000; ++i)
        placement += record(reference("C", i), i % 250 * 40, i / 250 * 40);
    for (long i = 0; i < 40; ++i)
        placement += record(reference("FAR", i), 800000000 + i * 1000000, 2000);
    const std::string svg = drawn(placement + "$END\n").second;
    const std::string_view top = sides_of(svg).top;
    const std::size_t arrows = occurrences(top, "<path class=\"outlier-arrow\"");
    EXPECT_GE(arrows, PREVIEW_FAR_KEPT);
    EXPECT_LE(arrows, 4 * PREVIEW_FAR_KEPT);
    EXPECT_NE(svg.find(">40 far from the rest, outside the window; the " + std::to_string(arrows) +
                       " furthest out drawn as arrows<"),
              std::string::npos);
    // The furthest to the right is drawn; one among the nearest is not.
    EXPECT_NE(top.find("<g id=\"FAR39\""), std::string_view::npos);
    EXPECT_EQ(top.find("<g id=\"FAR3\""), std::string_view::npos);
    EXPECT_EQ(xml_fault(svg), "");
}

// A label's box on the page: round its x as its text is anchored, a character 0.62 of its
// font size wide, and 0.8 of it high above its baseline, as a sans-serif
// font's capitals and digits are.
struct label_box {
    double left, right, top, bottom;
    std::string text;
};

// How many characters an XML text shows: an entity one, a UTF-8 sequence
// one.
std::size_t shown_chars(std::string_view xml)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < xml.size(); ++i) {
        if (xml[i] == '&')
            i = xml.find(';', i);
        chars += (static_cast<unsigned char>(xml[i]) & 0xc0) != 0x80;
    }
    return chars;
}

// The boxes of the labels drawn among a side's marks: every text in the
// view of its marks but those shown only on hovering (class "... hid");
// hidden counts those.
std::vector<label_box> label_boxes(std::string_view side, std::size_t *hidden = nullptr)
{
    std::vector<label_box> boxes;
    const std::size_t marks = side.find("<svg class=\"marks\""), end = side.find("</svg>", marks);
    for (std::size_t at = side.find("<text", marks); at < end; at = side.find("<text", at + 1)) {
        const std::size_t open = side.find('>', at), close = side.find("</text>", open);
        const std::string_view text = side.substr(open + 1, close - open - 1);
        if (side.substr(at, open - at).find(" hid\"") != std::string_view::npos) {
            if (hidden)
                ++*hidden;
            continue;
        }
        const double x = attribute(side, at, "x"), y = attribute(side, at, "y"), size = attribute(side, at, "font-size");
        const double half_width = 0.31 * size * static_cast<double>(shown_chars(text));
        const std::string_view tag = side.substr(at, open - at);
        const double middle = tag.find(" text-anchor=\"start\"") != std::string_view::npos ? x + half_width
                              : tag.find(" text-anchor=\"end\"") != std::string_view::npos ? x - half_width
                                                                                          : x;
        if (!text.empty())
            boxes.push_back({middle - half_width, middle + half_width, y - 0.8 * size, y, std::string(text)});
    }
    return boxes;
}

// Two labels that overlap by more than the places' rounding to a tenth of
// a page unit, as "A at x,y and B at x,y", or an empty text.
std::string overlapping_labels(std::vector<label_box> boxes)
{
    constexpr double ROUNDING = 0.1;
    std::sort(boxes.begin(), boxes.end(), [](const label_box &a, const label_box &b) { return a.left < b.left; });
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t k = i + 1; k < boxes.size() && boxes[k].left < boxes[i].right - ROUNDING; ++k) {
            const label_box &a = boxes[i], &b = boxes[k];
            const double across = std::min(a.right, b.right) - b.left, down = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
            if (across > ROUNDING && down > ROUNDING)
                return a.text + " at " + std::to_string(a.left) + "," + std::to_string(a.top) + " and " + b.text + " at " +
                       std::to_string(b.left) + "," + std::to_string(b.top);
        }
    return "";
}

// Boards made to crowd labels: with the same seed, the same board.
struct crowded_board {
    const char *what;
    std::string (*make)(std::uint64_t &random);
};

std::uint64_t next_random(std::uint64_t &state)  // splitmix64
{
    std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

long random_below(std::uint64_t &state, long bound)
{
    return static_cast<long>(next_random(state) % static_cast<std::uint64_t>(bound));
}

const crowded_board crowded_boards[] = {
    {"a dense grid of parts", [](std::uint64_t &) {
         std::string board = "$SMD-TOP\n";
         for (long i = 0; i < 10000; ++i)
             board += record(reference("C", i), i % 100 * 10, i / 100 * 10);
         return board + "$END\n";
     }},
    {"stacks among single parts, their counts longer than their references", [](std::uint64_t &random) {
         std::string board = "$SMD-TOP\n";
         for (long place = 0; place < 1600; ++place)
             for (long part = random_below(random, 8) == 0 ? 2 + random_below(random, 98) : 1; part > 0; --part)
                 board += record(reference("S", place % 10), place % 40 * 10 + place % 3, place / 40 * 9);
         return board + "$END\n";
     }},
    {"long references scattered", [](std::uint64_t &random) {
         std::string board = "$SMD-BOTTOM\n";
         for (long i = 0; i < 3000; ++i)
             board += record(reference(std::string(static_cast<std::size_t>(1 + random_below(random, 30)), 'W'), i), random_below(random, 5000),
                             random_below(random, 3000));
         return board + "$END\n";
     }},
    {"a tight cluster far from a few outliers", [](std::uint64_t &random) {
         std::string board = "$SMD-TOP\n";
         for (long i = 0; i < 4000; ++i)
             board += record(reference("Q", i), 500000 + random_below(random, 2000), 500000 + random_below(random, 2000));
         board += record("FAR1", 0, 0) + record("FAR2", 1000000, 1000000);
         return board + "$SMD-BOTTOM\n" + record("B1", 500000, 500000) + record("B2", 500001, 500000) + "$END\n";
     }},
    {"escaped and multibyte references in rows", [](std::uint64_t &random) {
         const char *const refs[] = {"R&1", "C<2>", "\xc3\x9c" "ber", "\xe6\x9d\xbf" "12", "L\"'", "X\x01y"};
         std::string board = "$SMD-TOP\n";
         for (long i = 0; i < 2000; ++i)
             board += record(reference(refs[i % 6], i), i % 80 * 12 + random_below(random, 5), i / 80 * 9);
         return board + "$END\n";
     }},
};

class CrowdedBoardPicture : public ::testing::TestWithParam<crowded_board> {};

TEST_P(CrowdedBoardPicture, HasNoTwoLabelsOverlapping)
{
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        std::uint64_t random = seed;
        const std::string svg = drawn(GetParam().make(random)).second;
        ASSERT_EQ(xml_fault(svg), "");
        const side_text sides = sides_of(svg);
        std::size_t labels = 0, hidden = 0;
        for (std::string_view side : {sides.top, sides.bottom}) {
            const std::vector<label_box> boxes = label_boxes(side, &hidden);
            EXPECT_EQ(overlapping_labels(boxes), "") << "seed " << seed << ", " << boxes.size() << " labels";
            labels += boxes.size();
        }
        EXPECT_GT(labels, 40u) << "seed " << seed;
        EXPECT_GT(labels + hidden, 1000u) << "seed " << seed;
    }
}

// Every label drawn is inside its panel and at least the smallest size
// read at 100 % zoom, a page unit being a CSS pixel.
TEST_P(CrowdedBoardPicture, HasEveryLabelInsideItsPanelAndReadable)
{
    std::uint64_t random = 1;
    const std::string svg = drawn(GetParam().make(random)).second;
    const side_text sides = sides_of(svg);
    for (std::string_view side : {sides.top, sides.bottom}) {
        const std::size_t frame = side.find("class=\"frame\"");
        const double left = attribute(side, frame, "x"), right = left + attribute(side, frame, "width");
        const double top = attribute(side, frame, "y"), bottom = top + attribute(side, frame, "height");
        for (const label_box &box : label_boxes(side)) {
            EXPECT_TRUE(box.left >= left && box.right <= right && box.top >= top && box.bottom <= bottom)
                << box.text << " at " << box.left << "," << box.top << " outside " << left << "," << top << " to "
                << right << "," << bottom;
            EXPECT_GE((box.bottom - box.top) / 0.8, 7.0) << box.text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Preview, CrowdedBoardPicture, ::testing::ValuesIn(crowded_boards),
                         [](const auto &row) { return case_name(row.param.what); });

// The check sees an overlap: labels of a size for far more room than
// their places have.
TEST(Preview, OverlappingLabelsAreSeen)
{
    const std::vector<label_box> apart = {{0, 10, 0, 8, "A"}, {10, 20, 0, 8, "B"}, {0, 10, 8, 16, "C"}};
    EXPECT_EQ(overlapping_labels(apart), "");
    const std::vector<label_box> crossing = {{0, 10, 0, 8, "A"}, {12, 20, 0, 8, "B"}, {9, 19, 7, 15, "C"}};
    EXPECT_NE(overlapping_labels(crossing), "");
}

// A side's grid of cells is made only when the side turns to cells: a
// model of a common board holds no grid to fill.
TEST(Preview, AModelMakesItsGridOnlyForASideOfCells)
{
    preview few;
    convert_in_memory("$SMD-TOP\nC1 1 2\n$SMD-BOTTOM\nC2 3 4\n$END\n", {.listener = &few});
    EXPECT_TRUE(few.sides[SIDE_TOP].grid.counts.empty());
    EXPECT_TRUE(few.sides[SIDE_BOTTOM].grid.counts.empty());
    std::string board = "$SMD-TOP\n";
    for (std::size_t i = 0; i <= PREVIEW_MARKS_MAX; ++i)
        board += record(reference("C", static_cast<long>(i)), static_cast<long>(i % 300), static_cast<long>(i / 300));
    preview many;
    convert_in_memory(board + "$SMD-BOTTOM\nC2 3 4\n$END\n", {.listener = &many});
    EXPECT_TRUE(many.sides[SIDE_TOP].as_grid);
    EXPECT_EQ(many.sides[SIDE_TOP].grid.counts.size(), PREVIEW_CELLS * PREVIEW_CELLS);
    EXPECT_TRUE(many.sides[SIDE_BOTTOM].grid.counts.empty());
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
