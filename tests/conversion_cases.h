// The conversion cases: placement texts and the scripts they give. The
// tests run them through the pass in memory and through the built program.
#pragma once

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "formats.h"

namespace conversion_cases {

using namespace std::string_literals;

inline std::string crlf_lines(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r\n";
    return text;
}

inline const std::vector<std::string> header = {"LOGFILE ", "Command GRID 0  ", "Text 1 1 "};
inline const std::vector<std::string> footer = {"Command GRID 0  ", "Text 25 25 "};
inline const std::vector<std::string> top_preamble = {"%SMD-TOP ",     "Command MASK",  "Opcode 81 1 ",
                                               "Opcode 82 0 ",  "Opcode 183 0 ", "Command ZIRK ",
                                               "Command COMP "};
inline const std::vector<std::string> bottom_preamble = {"%SMD-BOTTOM ",  "Command MASK",  "Opcode 81 0 ",
                                                  "Opcode 82 1 ",  "Opcode 183 0 ", "Command ZIRK ",
                                                  "Command COMP "};

// A test's name made from a case's description: letters and digits kept,
// signs and points spelled out, every other run of bytes one underscore.
inline std::string case_name(std::string_view what)
{
    std::string name;
    auto separate = [&] {
        if (!name.empty() && name.back() != '_')
            name += '_';
    };
    for (char c : what) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;
        } else if (c == '-' || c == '+' || c == '.') {
            separate();
            name += c == '-' ? "minus" : c == '+' ? "plus" : "point";
        } else {
            separate();
        }
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

// The script for a body written between header and footer, in which "TOP"
// and "BOTTOM" stand for the side preambles.
inline std::string script_of(const std::vector<std::string> &body)
{
    std::vector<std::string> lines = header;
    for (const std::string &line : body) {
        if (line == "TOP")
            lines.insert(lines.end(), top_preamble.begin(), top_preamble.end());
        else if (line == "BOTTOM")
            lines.insert(lines.end(), bottom_preamble.begin(), bottom_preamble.end());
        else
            lines.push_back(line);
    }
    lines.insert(lines.end(), footer.begin(), footer.end());
    return crlf_lines(lines);
}

// A line of size characters (line end not counted): text, a space, then
// x up to the size, so that its end falls where a test wants it.
inline std::string padded_line(const std::string &text, std::size_t size, const char *line_end = "\n")
{
    return text + " " + std::string(size - text.size() - 1, 'x') + line_end;
}

struct pass_case {
    const char *what;
    std::string placement;
    std::vector<std::string> body;
    std::vector<std::string> warnings = {};
};

inline const pass_case pass_cases[] = {
    {"empty placement file", "", {}, {"0: no record was converted: it has no line beginning with \"$SMD-TOP\" or \"$SMD-BOTTOM\""}},
    {"lines outside sections are ignored", "C1 1 2\n$VIA\n*\nU1\n", {}, {"0: no record was converted: it has no line beginning with \"$SMD-TOP\" or \"$SMD-BOTTOM\""}},
    {"no end marker", "$SMD-TOP\nC1 1 2\n", {"TOP", "B1 1 2 "}},
    {"nothing after the end marker is read", "$END\n$SMD-TOP\nC1 1 2\n", {}, {"0: no record was converted: it has no line beginning with \"$SMD-TOP\" or \"$SMD-BOTTOM\""}},
    {"a side marker as the last line", "$SMD-BOTTOM", {"BOTTOM"}, {"0: no record was converted: its sections hold no record that gives a script line"}},
    {"a section with no records", "$SMD-TOP\n$END\n", {"TOP"}, {"0: no record was converted: its sections hold no record that gives a script line"}},
    {"top then bottom", "$SMD-TOP\nC1 1 2\n$SMD-BOTTOM\nC2 3 4\n$END\n",
     {"TOP", "B1 1 2 ", "BOTTOM", "B1 -3 4 "}},
    {"bottom then top", "$SMD-BOTTOM\nC1 1 2\n$SMD-TOP\nC2 3 4\n$SMD-BOTTOM\nC3 5 6\n",
     {"BOTTOM", "B1 -1 2 ", "BOTTOM", "B1 -5 6 "},
     {"3: \"$SMD-TOP\" here only ends the section before it; the section it opens is not converted"}},
    {"a top section ended by a second top marker", "$SMD-TOP\nC1 1 2\n$SMD-TOP\nC2 3 4\n$END\n",
     {"TOP", "B1 1 2 "},
     {"3: \"$SMD-TOP\" here only ends the section before it; the section it opens is not converted"}},
    {"a bottom section ended by a second bottom marker", "$SMD-BOTTOM\n$SMD-BOTTOM\nC2 3 4\n",
     {"BOTTOM"},
     {"2: \"$SMD-BOTTOM\" here only ends the section before it; the section it opens is not converted", "0: no record was converted: its sections hold no record that gives a script line"}},
    {"the pass opens a side marker it reads itself", "$SMD-TOP\n$VIA\n$SMD-TOP\nC1 1 2\n",
     {"TOP", "TOP", "B1 1 2 "}},
    {"a top section ended by the end marker", "$SMD-TOP\nC1 1 2\n$END\n$SMD-BOTTOM\n", {"TOP", "B1 1 2 "}},
    {"a side may occur many times", "$SMD-TOP\nC1 1 2\n$X\n$SMD-TOP\nC2 3 4\n",
     {"TOP", "B1 1 2 ", "TOP", "B1 3 4 "}},
    {"markers may have more text after them", "$SMD-TOPSIDE\nC1 1 2\n$SMD-BOTTOMS\nC2 3 4\n$ENDING\n$SMD-TOP\n",
     {"TOP", "B1 1 2 ", "BOTTOM", "B1 -3 4 "}},
    {"markers are case-sensitive", "$smd-top\nC1 1 2\n$SMD-TOP\nC2 3 4\n$end\nC3 5 6\n",
     {"TOP", "B1 3 4 "},
     {"1: \"$smd-top\" is no marker: markers are upper case and begin the line",
      "5: \"$end\" is no marker: markers are upper case and begin the line"}},
    {"a marker must start the line", " $SMD-TOP\nC1 1 2\n", {},
     {"1: \" $SMD-TOP\" is no marker: markers are upper case and begin the line", "0: no record was converted: its markers are not upper case or do not begin their lines"}},
    {"any line beginning with $ ends a section", "$SMD-TOP\nC1 1 2\n$VIA\nC2 3 4\n", {"TOP", "B1 1 2 "}},
    {"a line beginning with $ ends a section whatever its fields", "$SMD-TOP\nC1 1 2\n$VIA 5 6 7\nC2 3 4\n",
     {"TOP", "B1 1 2 "}},
    {"lines ending either side of 64 bytes",
     "$SMD-BOTTOM\n" + padded_line("C1 61 -1", 61) + padded_line("C2 62 -2", 62) + padded_line("C3 63 -3", 63) +
         padded_line("C4 64 -4", 64) + padded_line("C5 65 -5", 65) + padded_line("C6 62 -6", 62, "\r\n") +
         padded_line("C7 63 -7", 63, "\r\n") + padded_line("U8 63 -8", 63) + padded_line("C9 63 *9", 63) +
         "C10" + std::string(60, ' ') + "\nC11 1 2\n",
     {"BOTTOM", "B1 -61 -1 ", "B1 -62 -2 ", "B1 -63 -3 ", "B1 -64 -4 ", "B1 -65 -5 ", "B1 -62 -6 ", "B1 -63 -7 ",
      "B1 -1 2 "},
     {"11: record has fewer than three fields; no script line written"}},
    {"starred lines are ignored", "$SMD-TOP\n*REF X Y*\nC1 1 2 *fragile\n**\nC2 3 4\n", {"TOP", "B1 3 4 "}},
    {"extra fields and extra spaces", "$SMD-TOP\n   C1    10   20   90 100nF 0603\n", {"TOP", "B1 10 20 "}},
    {"only spaces separate fields", "$SMD-TOP\nC1\t10 20 30\nC2 10\t20 30\n", {"TOP", "B1 20 30 ", "B1 10 30 "},
     {"3: X \"10\\t20\" is read as 10"}},
    {"a line feed after a space is a field of its own", "$SMD-TOP\nC1 10 \r\n", {"TOP", "B1 10 0 "},
     {"2: Y \"\" holds no number and is read as 0"}},
    {"records of fewer than three fields", "$SMD-TOP\nC1 10\n\n   \n\t\nR2\nU3\nU4 5\n",
     {"TOP"},
     {"2: record has fewer than three fields; no script line written",
      "6: record has fewer than three fields; no script line written", "0: no record was converted: its sections hold no record that gives a script line"}},
    {"long lines: a star, then too few fields", "$SMD-TOP\n" + std::string(70, ' ') + "C1 1 2 *\n" +
     std::string(70, ' ') + "C1 10\n" + std::string(70, ' ') + "C2 10 20\n",
     {"TOP", "B1 10 20 "},
     {"3: record has fewer than three fields; no script line written"}},
    {"the last line's numbers end with it", "$SMD-TOP\nC1\t 1 23\nC2 3 4", {"TOP", "B1 1 23 ", "B1 3 4 "}},
    {"a NUL ends what the tests see", "$SMD-TOP\nC1 1 2\0 *\n$EN\0D\nC2 3 4\n\0$END\nC3 5 6\n"s,
     {"TOP", "B1 1 2 "},
     {"2: NUL byte: the rest of its line is ignored (is the file UTF-16, or no text?)"}},
    {"Ctrl-Z ends the input", "$SMD-TOP\nC1 1 2\n\x1a$SMD-TOP\nC2 3 4\n", {"TOP", "B1 1 2 "}},
    {"warnings count the lines of the file", "$SMD-TOP\r\n" + std::string(130, 'C') + "\r\nC1 1\n",
     {"TOP"},
     {"2: record has fewer than three fields; no script line written",
      "2: record has fewer than three fields; no script line written",
      "3: record has fewer than three fields; no script line written", "0: no record was converted: its sections hold no record that gives a script line"}},
    {"a 126-character line", "$SMD-TOP\nC1 1 2" + std::string(120, ' ') + "\nC2 3 4\n",
     {"TOP", "B1 1 2 ", "B1 3 4 "}},
};

struct record_case {
    side_kind side;
    const char *record;
    const char *line;  // "" when the record gives none
    std::vector<std::string> warnings = {};  // each "2: " and a text
};

inline const record_case record_cases[] = {
    {SIDE_TOP, "C12 1250 -340 90", "B1 1250 -340 "},
    {SIDE_BOTTOM, "C12 1250 -340 90", "B1 -1250 -340 "},
    {SIDE_TOP, "C3 0 75", "B1 0 75 "},
    {SIDE_BOTTOM, "C3 0 75", "B1 -0 75 "},
    {SIDE_BOTTOM, "C3 -0 75", "B1 -0 75 "},
    {SIDE_BOTTOM, "C3 0.7 0", "B1 -0 0 ", {"2: X \"0.7\" is read as 0"}},
    {SIDE_BOTTOM, "C3 5 -0", "B1 -5 0 "},
    {SIDE_TOP, "U7 100 200", "", {"0: no record was converted: its sections hold no record that gives a script line"}},
    {SIDE_BOTTOM, "U7 100 200", "", {"0: no record was converted: its sections hold no record that gives a script line"}},
    {SIDE_TOP, "u7 100 200", "B1 100 200 "},
    {SIDE_TOP, "R1 2147483647 -2147483647", "B1 2147483647 -2147483647 "},
    {SIDE_TOP, "R1 2147483648 5", "B1 -2147483648 5 ", {"2: X \"2147483648\" is outside -2147483648 to 2147483647 and wraps to -2147483648"}},
    {SIDE_BOTTOM, "R1 2147483648 5", "B1 2147483648 5 ", {"2: X \"2147483648\" is outside -2147483648 to 2147483647 and wraps to -2147483648"}},
    {SIDE_BOTTOM, "R1 -2147483648 2147483648", "B1 2147483648 -2147483648 ",
     {"2: Y \"2147483648\" is outside -2147483648 to 2147483647 and wraps to -2147483648"}},
    {SIDE_TOP, "R1 4294967297 -4294967297", "B1 1 -1 ",
     {"2: X \"4294967297\" is outside -2147483648 to 2147483647 and wraps to 1", "2: Y \"-4294967297\" is outside -2147483648 to 2147483647 and wraps to -1"}},
    {SIDE_TOP, "R1 99999999999999999999 1", "B1 1661992959 1 ", {"2: X \"99999999999999999999\" is outside -2147483648 to 2147483647 and wraps to 1661992959"}},
    {SIDE_TOP, "D2 2500.4 -1200.9 270", "B1 2500 -1200 ", {"2: X \"2500.4\" is read as 2500", "2: Y \"-1200.9\" is read as -1200"}},
    {SIDE_TOP, "C1 +7 abc", "B1 7 0 ", {"2: Y \"abc\" holds no number and is read as 0"}},
    {SIDE_TOP, "C1 -12.7 12.7", "B1 -12 12 ", {"2: X \"-12.7\" is read as -12", "2: Y \"12.7\" is read as 12"}},
    {SIDE_TOP, "C1 \t\v\f12 -\t5", "B1 12 0 ", {"2: Y \"-\\t5\" holds no number and is read as 0"}},
    {SIDE_TOP, "C1 +-3 --4", "B1 0 0 ", {"2: X \"+-3\" holds no number and is read as 0", "2: Y \"--4\" holds no number and is read as 0"}},
    {SIDE_TOP, "C1 007 -000", "B1 7 0 "},
    {SIDE_TOP, "C1 9 10", "B1 9 10 "},
    {SIDE_TOP, "C1 99 -100", "B1 99 -100 "},
    {SIDE_TOP, "C1 9999999 10000000", "B1 9999999 10000000 "},
    {SIDE_TOP, "C1 99999999 -100000000", "B1 99999999 -100000000 "},
    {SIDE_TOP, "C1 999999999 1000000000", "B1 999999999 1000000000 "},
    {SIDE_TOP, "C1 12345678x 1234567.8", "B1 12345678 1234567 ",
     {"2: X \"12345678x\" is read as 12345678", "2: Y \"1234567.8\" is read as 1234567"}},
    {SIDE_TOP, "C1 12x34 ", "B1 12 0 ", {"2: X \"12x34\" is read as 12", "2: Y \"\" holds no number and is read as 0"}},
    {SIDE_BOTTOM, "C1 1234567 -7654321 0", "B1 -1234567 -7654321 "},
    {SIDE_BOTTOM, "C1 -1234567 7654321x", "B1 1234567 7654321 ", {"2: Y \"7654321x\" is read as 7654321"}},
    {SIDE_TOP, "C1 12345678 -1", "B1 12345678 -1 "},
    {SIDE_TOP, "C1 5x 6", "B1 5 6 ", {"2: X \"5x\" is read as 5"}},
    {SIDE_TOP, "C1 5  -6", "B1 5 -6 "},
    {SIDE_TOP, "C1  5 6", "B1 5 6 "},
    {SIDE_BOTTOM, "C1 5 06", "B1 -5 6 "},
    {SIDE_BOTTOM, "C1 -5 -0", "B1 5 0 "},
    {SIDE_TOP, "C1 5 -", "B1 5 0 ", {"2: Y \"-\" holds no number and is read as 0"}},
    {SIDE_TOP, "C1 - 6", "B1 0 6 ", {"2: X \"-\" holds no number and is read as 0"}},
    {SIDE_TOP, "C1 5 +6", "B1 5 6 "},
};

inline std::string record_case_name(const record_case &c)
{
    return case_name((c.side == SIDE_TOP ? "top " : "bottom ") + std::string(c.record));
}

// The placement text of a record case, its line long when lead is set, and
// the script it gives.
inline std::string record_placement(const record_case &c, const std::string &lead = {})
{
    return (c.side == SIDE_TOP ? "$SMD-TOP\r\n" : "$SMD-BOTTOM\r\n") + lead + c.record + "\r\n";
}

inline std::string record_script(const record_case &c)
{
    std::vector<std::string> body = {c.side == SIDE_TOP ? "TOP" : "BOTTOM"};
    if (*c.line)
        body.push_back(c.line);
    return script_of(body);
}

}  // namespace conversion_cases
