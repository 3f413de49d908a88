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

// Puts CR LF after each line, the last included, so {"A", "B"} becomes "A\r\nB\r\n" and an empty
// list gives an empty text. The lines must come without line ends of their own, and their trailing
// spaces are kept. script_of ends with this step, so an expected script has CR LF ends even where
// the placement text has line feeds alone.
inline std::string crlf_lines(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r\n";
    return text;
}

// These lists hold script lines byte for byte: the trailing spaces, two of them after "GRID 0",
// belong to the text, and an editor that trims them changes what script_of builds. The vectors are
// filled at run time, so script_of must not run before they are built.
inline const std::vector<std::string> header = {"LOGFILE ", "Command GRID 0  ", "Text 1 1 "};
// Closes a script once, after its last section, and begins with the same GRID line as the header.
// Header and footer together are the five lines that script_of gives for an empty body, as for the
// empty placement file.
inline const std::vector<std::string> footer = {"Command GRID 0  ", "Text 25 25 "};
// Goes in whole wherever a body says "TOP", so a file that opens two top sections has these seven
// lines twice. "Command MASK" is the one line in these lists without a trailing space, and it has
// to stay so.
inline const std::vector<std::string> top_preamble = {"%SMD-TOP ",     "Command MASK",  "Opcode 81 1 ",
                                               "Opcode 82 0 ",  "Opcode 183 0 ", "Command ZIRK ",
                                               "Command COMP "};
// Differs from the top preamble in three lines: its name, and opcodes 81 and 82, whose values 1
// and 0 are swapped to 0 and 1. A change to the lines both sides share has to be made in both
// lists.
inline const std::vector<std::string> bottom_preamble = {"%SMD-BOTTOM ",  "Command MASK",  "Opcode 81 0 ",
                                                  "Opcode 82 1 ",  "Opcode 183 0 ", "Command ZIRK ",
                                                  "Command COMP "};

// A test's name made from a case's description: letters and digits kept,
// signs and points spelled out, every other run of bytes one underscore.
inline std::string case_name(std::string_view what)
{
    // Stays empty for a text that holds no letter, digit, sign or point. Texts that differ only in
    // their separators end up with the same name: "C1  5 6" and "C1 5 6" both give "C1_5_6", so
    // two rows need a stronger difference than spacing to be told apart by name.
    std::string name;
    // Adds an underscore only when the name has begun and does not already end in one. This keeps
    // a name from starting with an underscore and makes any run of separators count once, so
    // callers can ask for a separation without looking at what came before.
    auto separate = [&] {
        if (!name.empty() && name.back() != '_')
            name += '_';
    };
    for (char c : what) {
        // The cast is needed because isalnum is undefined for negative values other than EOF, and
        // where char is signed, bytes such as \xa0 in the record cases would be negative.
        if (std::isalnum(static_cast<unsigned char>(c))) {
            // Case is kept, which holds "U7 100 200" and "u7 100 200" apart as U7_100_200 and
            // u7_100_200; the two records give different results.
            name += c;
        } else if (c == '-' || c == '+' || c == '.') {
            // A sign or point is set off from what stands before it but not from what follows: "C1
            // 5 -0" becomes "C1_5_minus0" and "2500.4" becomes "2500_point4". In "+-3" the second
            // sign gets its own underscore, giving "plus_minus3". Without the words, "5 -0" and "5
            // 0" would share a name.
            separate();
            name += c == '-' ? "minus" : c == '+' ? "plus" : "point";
        } else {
            // Takes spaces, commas, quotes and bytes above 127 alike, and an underscore in the
            // text as well. The two bytes in "20\xc2\xa0000" therefore leave one underscore,
            // "20_000", just as the comma in "5,000" gives "5_000".
            separate();
        }
    }
    // A text that ends in a separator, such as "C1 12x34 ", leaves an underscore at the end, which
    // is dropped here to give "C1_12x34". The test for an empty name comes first because back()
    // may not be called on an empty string.
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

// The script for a body written between header and footer, in which "TOP"
// and "BOTTOM" stand for the side preambles.
inline std::string script_of(const std::vector<std::string> &body)
{
    // Starts from a copy, since header is shared by all cases and must stay as it is.
    std::vector<std::string> lines = header;
    for (const std::string &line : body) {
        // The word must match exactly: "TOP " with a space would pass through as a script line.
        // The comparison is made for each body line, so the words may stand anywhere and repeat:
        // {"TOP", "TOP", "B1 1 2 "} gives the seven preamble lines twice and then the record's
        // line.
        if (line == "TOP")
            lines.insert(lines.end(), top_preamble.begin(), top_preamble.end());
        else if (line == "BOTTOM")
            lines.insert(lines.end(), bottom_preamble.begin(), bottom_preamble.end());
        else
            lines.push_back(line);
    }
    // The footer follows whatever the body held, even nothing, so a placement text that converts
    // no record is still expected to give a complete script.
    lines.insert(lines.end(), footer.begin(), footer.end());
    // Line ends are added only here, once every line is in place. Lines in a body are thus written
    // without them, and one given with its own end would get a second.
    return crlf_lines(lines);
}

// A line of size characters (line end not counted): text, a space, then
// x up to the size, so that its end falls where a test wants it.
inline std::string padded_line(const std::string &text, std::size_t size, const char *line_end = "\n")
{
    // size must be greater than the length of text: the subtraction is unsigned, so a smaller size
    // wraps to a huge count and the string constructor throws. padded_line("C1 61 -1", 61) has 8
    // characters of text, the space and 52 x's, 61 in all, and the line feed after them makes 62
    // bytes. With "\r\n" a size of 62 makes 64 bytes.
    return text + " " + std::string(size - text.size() - 1, 'x') + line_end;
}

// Warnings as the tests keep them ("LINE:COLUMN: text"), the columns of
// those on the given lines moved on by the bytes put before them.
template <typename OnLine>
std::vector<std::string> columns_moved(std::vector<std::string> warnings, OnLine on_line, std::size_t by)
{
    // warnings is taken by value, so the edits are made in the copy that is returned and a case's
    // own list stays usable for other runs. Warnings keep their order and number; those that do
    // not qualify go through unchanged.
    for (std::string &w : warnings) {
        // In "2:4: X" the colons are at 1 and 3 and the first space at 4, so a column is present.
        // If there is no colon at all, colon + 1 wraps to 0, the second search fails too, and the
        // warning is skipped below.
        const std::size_t colon = w.find(':'), second = w.find(':', colon + 1), space = w.find(' ');
        // Warnings without a column are passed over: in "2: the file ends without \"$END\": was it
        // cut short?" the second colon exists, but it comes after the first space and belongs to
        // the text. The order of the tests matters, because stoul throws on a text that does not
        // begin with a number, and on_line is asked only about a line number from a warning that
        // has a column.
        if (second == std::string::npos || second > space || !on_line(std::stoul(w.substr(0, colon))))
            continue;
        // The length leaves out both colons, so for "2:13: Y" it is 4 - 1 - 1 = 2 and the text
        // taken is "13".
        const std::size_t column = std::stoul(w.substr(colon + 1, second - colon - 1));
        // Only the column is rewritten: with by at 70, "2:4: X" becomes "2:74: X". Line numbers
        // and columns named further on in the text stay as they are. The new number may be longer
        // than the old one, which makes the found positions stale, so they are not used again
        // after this.
        w.replace(colon + 1, second - colon - 1, std::to_string(column + by));
    }
    return warnings;
}

// count usual records, "C1 1 2" and so on, and the script lines they give
// after the body given.
inline std::string many_records(std::size_t count)
{
    // Stays empty for a count of 0, so a text put together around it then has no record lines at
    // all.
    std::string text;
    // X equals the record's number while Y stays 2, so a record that is lost, doubled or out of
    // order shows in the script. A count of 3 gives "C1 1 2\nC2 2 2\nC3 3 2\n". The lines end in a
    // line feed alone and none holds a star or a reference beginning with U, so each one converts
    // without a warning.
    for (std::size_t i = 1; i <= count; ++i)
        text.append("C").append(std::to_string(i)).append(" ").append(std::to_string(i)).append(" 2\n");
    return text;
}

inline std::vector<std::string> with_records(std::vector<std::string> body, std::size_t count)
{
    // Starts at 1 as many_records does; starting at 0 would shift every expected X by one. Each
    // line carries the trailing space that the script has after Y.
    for (std::size_t i = 1; i <= count; ++i)
        body.push_back(std::string("B1 ").append(std::to_string(i)).append(" 2 "));
    return body;
}

// One input with its complete expected outcome: body goes through script_of to become the script,
// while warnings are kept apart and are no part of it. The rows fill the fields by position, so a
// new field belongs at the end and needs a default, or every row has to change.
struct pass_case {
    // Tells what the row is about, and is the sort of text case_name takes. Signs and points in it
    // are spelled out there, and other punctuation is lost.
    const char *what;
    // A std::string and not a pointer, because some placements hold NUL bytes. Such a literal
    // needs the s suffix, which keeps its full length; without it the string would stop at the
    // first NUL and the row would test a shorter file. The last line may lack its line end on
    // purpose, and that changes the warnings expected.
    std::string placement;
    // In the form script_of takes: header and footer left out, "TOP" and "BOTTOM" for the
    // preambles, and the space after Y written out. An empty list means that no section opened;
    // {"TOP"} means that one opened but gave no record line.
    std::vector<std::string> body;
    // Three forms occur: "LINE:COLUMN: text", "LINE: text" where no column applies, and "0: text"
    // for the file as a whole. Lines and columns count from 1. They are listed in the order they
    // are told, which is not always line order: a warning that counts the records after a marker
    // can follow those of later lines, as 5:2 comes before 3:1 in the NUL row.
    std::vector<std::string> warnings = {};
};

// The least obvious rule here is that a line beginning with "$" ends the open section and is then
// compared with fewer markers than outside one. In "bottom then top", C1 becomes "B1 -1 2 ";
// "$SMD-TOP" closes the bottom section without opening its own, so C2 is lost; the next
// "$SMD-BOTTOM" is met outside any section, opens one, and C3 becomes "B1 -5 6 ". In "the pass
// opens a side marker it reads itself", "$VIA" has already closed the section, so the second
// "$SMD-TOP" does open one.
inline const pass_case pass_cases[] = {
    {"empty placement file", "", {}, {"0: no record was converted: it has no line beginning with \"$SMD-TOP\" or \"$SMD-BOTTOM\""}},
    {"lines outside sections are ignored but for records", "C1 1 2\n$VIA\n*\nU1\n", {}, {"1: no section is open here: no line beginning with \"$SMD-TOP\" or \"$SMD-BOTTOM\" comes before this line; the record on line 1 is not converted (a side marker before it opens its section)", "0: no record was converted: it has no line beginning with \"$SMD-TOP\" or \"$SMD-BOTTOM\""}},
    {"no end marker", "$SMD-TOP\nC1 1 2\n", {"TOP", "B1 1 2 "}, {"2: the file ends without \"$END\": was it cut short?"}},
    {"nothing after the end marker is read", "$END\n$SMD-TOP\nC1 1 2\n", {}, {"1:1: a line beginning with \"$END\" ends the conversion here: the record on line 3 is not converted", "0: no record was converted: a line beginning with \"$END\" ends the conversion before any section"}},
    {"a heading line that begins like the end marker", "$ENDHEADER\n$SMD-TOP\nC2 1 1\n$END\n", {}, {"1:1: a line beginning with \"$END\" ends the conversion here: the record on line 3 is not converted", "0: no record was converted: a line beginning with \"$END\" ends the conversion before any section"}},
    {"a side marker as the last line", "$SMD-BOTTOM", {"BOTTOM"}, {"1: the file ends without \"$END\": was it cut short?", "0: no record was converted: its sections hold no record that gives a script line"}},
    {"a section with no records", "$SMD-TOP\n$END\n", {"TOP"}, {"0: no record was converted: its sections hold no record that gives a script line"}},
    {"top then bottom", "$SMD-TOP\nC1 1 2\n$SMD-BOTTOM\nC2 3 4\n$END\n",
     {"TOP", "B1 1 2 ", "BOTTOM", "B1 -3 4 "}, {}},
    {"bottom then top", "$SMD-BOTTOM\nC1 1 2\n$SMD-TOP\nC2 3 4\n$SMD-BOTTOM\nC3 5 6\n$END\n",
     {"BOTTOM", "B1 -1 2 ", "BOTTOM", "B1 -5 6 "}, {"3:1: \"$SMD-TOP\" on line 3 opens nothing here: the line that ends a bottom section is looked at only for \"$END\"; the record on line 4 is not converted (put the top section before the bottom one)"}},
    {"a top section ended by a second top marker", "$SMD-TOP\nC1 1 2\n$SMD-TOP\nC2 3 4\n$END\n",
     {"TOP", "B1 1 2 "}, {"3:1: \"$SMD-TOP\" on line 3 opens nothing here: the line that ends a top section is looked at only for \"$SMD-BOTTOM\" and \"$END\"; the record on line 4 is not converted (delete this line to join it to the section above)"}},
    {"a bottom section ended by a second bottom marker", "$SMD-BOTTOM\n$SMD-BOTTOM\nC2 3 4\n$END\n",
     {"BOTTOM"}, {"2:1: \"$SMD-BOTTOM\" on line 2 opens nothing here: the line that ends a bottom section is looked at only for \"$END\"; the record on line 3 is not converted (delete this line to join it to the section above)", "0: no record was converted: its records follow a side marker that opens nothing where it stands"}},
    {"the pass opens a side marker it reads itself", "$SMD-TOP\n$VIA\n$SMD-TOP\nC1 1 2\n$END\n",
     {"TOP", "TOP", "B1 1 2 "}, {}},
    {"a top section ended by the end marker", "$SMD-TOP\nC1 1 2\n$END\n$SMD-BOTTOM\n", {"TOP", "B1 1 2 "}, {}},
    {"a side may occur many times", "$SMD-TOP\nC1 1 2\n$X\n$SMD-TOP\nC2 3 4\n$END\n",
     {"TOP", "B1 1 2 ", "TOP", "B1 3 4 "}, {}},
    {"markers may have more text after them", "$SMD-TOPSIDE\nC1 1 2\n$SMD-BOTTOMS\nC2 3 4\n$ENDING\n$SMD-TOP\n",
     {"TOP", "B1 1 2 ", "BOTTOM", "B1 -3 4 "}, {}},
    {"markers are case-sensitive", "$smd-top\nC1 1 2\n$SMD-TOP\nC2 3 4\n$end\nC3 5 6\n$END\n",
     {"TOP", "B1 3 4 "}, {"1:1: \"$smd-top\" is no marker: markers are upper case and begin the line; the record on line 2 is not converted", "5:1: \"$end\" is no marker: markers are upper case and begin the line; it ends the section, and the record on line 6 is not converted"}},
    {"a marker must start the line", " $SMD-TOP\nC1 1 2\n$END\n", {}, {"1:2: \" $SMD-TOP\" is no marker: markers are upper case and begin the line; the record on line 2 is not converted", "0: no record was converted: \" $SMD-TOP\" on line 1 is no marker"}},
    {"a section ended in the rest of a long line is told at its column",
     "$SMD-TOP\nC1 1 2 " + std::string(119, ' ') + "$VIA\nC2 3 4\n$END\n", {"TOP", "B1 1 2 "},
     {"2:127: line is longer than 125 characters; what follows its 126th is read as a line of its own, and ends the section",
      "2:127: \"$VIA\" ends the section but is no marker: the record on line 3 is not converted"}},
    {"any line beginning with $ ends a section", "$SMD-TOP\nC1 1 2\n$VIA\nC2 3 4\n$END\n", {"TOP", "B1 1 2 "}, {"3:1: \"$VIA\" ends the section but is no marker: the record on line 4 is not converted"}},
    {"a line beginning with $ ends a section whatever its fields", "$SMD-TOP\nC1 1 2\n$VIA 5 6 7\nC2 3 4\n$END\n",
     {"TOP", "B1 1 2 "}, {"3:1: \"$VIA\" ends the section but is no marker: the record on line 4 is not converted"}},
    {"lines ending either side of 64 bytes",
     "$SMD-BOTTOM\n" + padded_line("C1 61 -1", 61) + padded_line("C2 62 -2", 62) + padded_line("C3 63 -3", 63) +
         padded_line("C4 64 -4", 64) + padded_line("C5 65 -5", 65) + padded_line("C6 62 -6", 62, "\r\n") +
         padded_line("C7 63 -7", 63, "\r\n") + padded_line("U8 63 -8", 63) + padded_line("C9 63 *9", 63) +
         "C10" + std::string(60, ' ') + "\nC11 1 2\n$END\n",
     {"BOTTOM", "B1 -61 -1 ", "B1 -62 -2 ", "B1 -63 -3 ", "B1 -64 -4 ", "B1 -65 -5 ", "B1 -62 -6 ", "B1 -63 -7 ",
      "B1 -1 2 "}, {"11:1: record has fewer than three fields; no script line written"}},
    {"starred lines are ignored", "$SMD-TOP\n*REF X Y*\nC1 1 2 *fragile\n**\nC2 3 4\n$END\n", {"TOP", "B1 3 4 "}, {"3:8: the record is not converted: it holds \"*\" after its first character, and lines holding \"*\" are ignored"}},
    {"extra fields and extra spaces", "$SMD-TOP\n   C1    10   20   90 100nF 0603\n$END\n", {"TOP", "B1 10 20 "}, {}},
    {"only spaces separate fields", "$SMD-TOP\nC1\t10 20 30\nC2 10\t20 30\n$END\n", {"TOP", "B1 20 30 ", "B1 10 30 "}, {"2:3: \"C1\\t10\" is one field: fields are separated by spaces only, and this line holds tabs", "3:6: \"10\\t20\" is one field: fields are separated by spaces only, and this line holds tabs"}},
    {"a line feed after a space is a field of its own", "$SMD-TOP\nC1 10 \r\n$END\r\n", {"TOP", "B1 10 0 "}, {"2:7: Y \"\" holds no number and is read as 0"}},
    {"records of fewer than three fields", "$SMD-TOP\nC1 10\n\n   \n\t\nR2\nU3\nU4 5\n$END\n",
     {"TOP"}, {"2:1: record has fewer than three fields; no script line written", "6:1: record has fewer than three fields; no script line written"}},
    {"long lines: a star, then too few fields", "$SMD-TOP\n" + std::string(70, ' ') + "C1 1 2 *\n" +
     std::string(70, ' ') + "C1 10\n" + std::string(70, ' ') + "C2 10 20\n$END\n",
     {"TOP", "B1 10 20 "}, {"2:78: the record is not converted: it holds \"*\" after its first character, and lines holding \"*\" are ignored", "3:71: record has fewer than three fields; no script line written"}},
    {"the last line's numbers end with it", "$SMD-TOP\nC1\t 1 23\nC2 3 4", {"TOP", "B1 1 23 ", "B1 3 4 "}, {"3: the file ends without \"$END\" and its last line without a line end, whose record was converted as it stands: was it cut short?"}},
    {"a NUL ends what the tests see", "$SMD-TOP\nC1 1 2\0 *\n$EN\0D\nC2 3 4\n\0$END\nC3 5 6\n$END\n"s,
     {"TOP", "B1 1 2 "}, {"2:7: NUL byte: the rest of its line is ignored (is the file UTF-16, or no text?)", "5:2: \"\\x00$END\" is no marker: a NUL byte before it hides it (markers begin the line); the lines after it are read on", "3:1: \"$EN\" ends the section but is no marker: the 2 records on lines 4-6 are not converted"}},
    {"Ctrl-Z ends the input", "$SMD-TOP\nC1 1 2\n\x1a$SMD-BOTTOM\nC2 3 4\n$END\n", {"TOP", "B1 1 2 "}, {"3:1: Ctrl-Z ends the input here: the record on line 4 is not converted"}},
    {"warnings count the lines of the file", "$SMD-TOP\r\n" + std::string(130, 'C') + "\r\nC1 1\n$END\n",
     {"TOP"}, {"2:1: record has fewer than three fields; no script line written (its line is cut at the 126th character, inside this record, and what follows is read as a line of its own: keep lines to 125 characters)", "3:1: record has fewer than three fields; no script line written", "0: no record was converted: its sections hold no record that gives a script line"}},
    {"a 126-character line", "$SMD-TOP\nC1 1 2" + std::string(120, ' ') + "\nC2 3 4\n$END\n",
     {"TOP", "B1 1 2 ", "B1 3 4 "}, {}},
};

// Placement texts whose rules change what their author meant, and what
// the pass says about them; the script is the one the rules give. Rows of
// the same kind as the pass cases, which the pass's tests run alike.
using warning_case = pass_case;

// A complete warning, "0: " included, for a file in which no line opens a section. It has to be
// defined before warning_cases, as long_line does: the rows copy both strings when they are built,
// and this order makes sure the strings are built first.
inline const std::string no_section = "0: no record was converted: it has no line beginning with \"$SMD-TOP\" or "
                               "\"$SMD-BOTTOM\"";
// Only the middle of a warning: a row puts the place before it and the effect after it. "C1 1 2 "
// is 7 characters and 119 x's bring it to 126, so the rest starts at column 127, hence "2:127: ".
// If that rest is "R 0 1234", it reads as a record and gives "B1 0 1234". A rest that changes
// nothing, such as " 0603", is expected to bring no warning.
inline const std::string long_line =
    "line is longer than 125 characters; what follows its 126th is read as a line of its own";

// The columns follow from where each line is cut. "C1" and 117 spaces fill 119 characters, "1000"
// takes 120 to 123, and Y begins at 125, so only "20" of "2000" lies within the first 126. Some
// literals are split, as in "\x1a" "C2", because a hex escape takes every hex digit after it and
// would swallow the C and the 2. An octal escape stops after three digits, so "\0001" is a NUL and
// then "1".
inline const warning_case warning_cases[] = {
    {"the rest of a long record line gives a record of its own",
     "$SMD-TOP\nC1 1 2 " + std::string(119, 'x') + "R 0 1234\nC2 3 4\n$END\n",
     {"TOP", "B1 1 2 ", "B1 0 1234 ", "B1 3 4 "}, {"2:127: " + long_line + ", and gives the record line \"B1 0 1234\""}},
    {"the warnings of a line told in column order, whatever found them first",
     "$SMD-TOP\nC1 1 2 " + std::string(119, 'x') + "R 0.5 1234\nC2 1.5 2\rC3 3 4\n$END\n",
     {"TOP", "B1 1 2 ", "B1 0 1234 ", "B1 1 2 "},
     {"2:127: " + long_line + ", and gives the record line \"B1 0 1234\"", "2:129: X \"0.5\" is read as 0",
      "3:4: X \"1.5\" and Y \"2C3\" are read as 1 and 2",
      "3:9: carriage return without a line feed: lines that end in CR alone run together, and the record \"C3 3 4\" run into this line is not converted; save the file with CR LF or LF line ends"}},
    {"the rest of a long line that ends a section", "$SMD-TOP\nC1 1 2" + std::string(120, ' ') + "$END\nC2 3 4\n",
     {"TOP", "B1 1 2 "}, {"2:127: " + long_line + ", and is the marker \"$END\"", "2:127: a line beginning with \"$END\" ends the conversion here: the record on line 3 is not converted"}},
    {"a long line told once however many pieces it has",
     "$SMD-TOP\n" + std::string(120, ' ') + "C1 1 2" + std::string(120, ' ') + "C2 3 4C3 5 6\n$END\n",
     {"TOP", "B1 1 2 ", "B1 3 4 ", "B1 5 6 "}, {"2:127: " + long_line + ", and gives the record line \"B1 3 4\""}},
    {"the rest of a long line that is ignored is not told", "$SMD-TOP\nC1 1 2 " + std::string(125, 'x') + "*\n$END\n",
     {"TOP", "B1 1 2 "}, {}},
    {"lines ending in CR alone hide the end marker without a word more", "$SMD-TOP\rC1 1 2\r$END\r", {"TOP"}, {"1:9: carriage return without a line feed: lines that end in CR alone run together, and the record \"C1 1 2\" run into this line is not converted; save the file with CR LF or LF line ends", "0: no record was converted: its lines end in a carriage return alone, so they run together"}},
    {"lines ending in CR alone, told once", "$SMD-TOP\rC1 1 2\rC2 3 4\r\n$END\r\n", {"TOP"}, {"1:9: carriage return without a line feed: lines that end in CR alone run together, and the records \"C1 1 2\" and \"C2 3 4\" run into this line are not converted; save the file with CR LF or LF line ends", "0: no record was converted: its lines end in a carriage return alone, so they run together"}},
    {"doubled CRs before a line feed join nothing", "$SMD-TOP\r\r\nC1 1 2\r\r\n$END\r\n", {"TOP", "B1 1 2 "}, {}},
    {"a CR at the very end joins no lines", "$SMD-TOP\nC1 1 2\r", {"TOP", "B1 1 2 "}, {"2: the file ends without \"$END\" and its last line without a line end, whose record was converted as it stands: was it cut short?"}},
    {"NUL bytes, told once", "$SMD-TOP\nC1 1\0 2\nC2 3\0 4\nC3 5 6\n$END\n"s, {"TOP", "B1 5 6 "}, {"2:1: record has fewer than three fields; no script line written (fields are separated by spaces only, and this line holds a NUL byte)", "2:5: NUL byte: the rest of its line is ignored (is the file UTF-16, or no text?)", "3:1: record has fewer than three fields; no script line written (fields are separated by spaces only, and this line holds a NUL byte)"}},
    {"a UTF-8 byte order mark hides a first marker", "\xef\xbb\xbf$SMD-TOP\nC1 1 2\n$END\n", {}, {"1:1: the UTF-8 byte order mark before \"$SMD-TOP\" hides the marker: the record on line 2 is not converted (save the file without one)", "0: no record was converted: the byte order mark on line 1 hides the marker after it"}},
    {"a UTF-16 file", "\xff\xfe$\0S\0M\0D\0-\0T\0O\0P\0\n\0"s, {}, {"1:1: the file is UTF-16 text, every other byte NUL, and zirk reads 8-bit text (save it as ASCII or UTF-8)", "0: no record was converted: the file is UTF-16 text, and zirk reads 8-bit text"}},
    {"near markers in and out of sections",
     "$Smd-Bottom\n\t$END\n$SMD-TOP\nC1 1 2\n  $SMD-BOTTOM 5 6\n$end\n$END\n",
     {"TOP", "B1 1 2 ", "B1 5 6 "}, {"2:2: \"\\t$END\" is no marker: markers are upper case and begin the line; the lines after it are read on", "1:1: \"$Smd-Bottom\" is no marker: markers are upper case and begin the line; its section would hold no record", "5:3: \"  $SMD-BOTTOM\" is no marker: markers are upper case and begin the line; the record on line 5 is converted as a top-side part, X not negated", "6:1: \"$end\" is no marker: markers are upper case and begin the line; it ends the section"}},
    {"markers with more after them are no near markers", "$SMD-TOPSIDE\nC1 1 2\n$ENDE\n", {"TOP", "B1 1 2 "}, {}},
    {"the rest of a long line that changes nothing is not told",
     "$SMD-TOP\nC1 1000 2000 90 " + std::string(110, 'x') + " 0603\n$SMD-BOTTOM " + std::string(125, '-') +
         "\nC2 3 4\n" + std::string(130, 'C') + "\n$END\n",
     {"TOP", "B1 1000 2000 ", "BOTTOM", "B1 -3 4 "}, {"5:1: record has fewer than three fields; no script line written (its line is cut at the 126th character, inside this record, and what follows is read as a line of its own: keep lines to 125 characters)"}},
    {"a UTF-8 byte order mark before a line that is no marker", "\xef\xbb\xbfPLACEMENT\n$SMD-TOP\nC1 1 2\n$END\n",
     {"TOP", "B1 1 2 "}, {}},
    {"a UTF-8 byte order mark hides a marker and its records",
     "\xef\xbb\xbf$SMD-TOP\nC1 1 2\n*X Y*\nC2 3 4\n$SMD-BOTTOM\nC3 5 6\n$END\n", {"BOTTOM", "B1 -5 6 "}, {"1:1: the UTF-8 byte order mark before \"$SMD-TOP\" hides the marker: the 2 records on lines 2-4 are not converted (save the file without one)"}},
    {"NUL bytes in ignored lines and after Y", "A\0B\n$SMD-TOP\n*X\0Y\nC1 1 2\0 90\nC2 3 4\0\n$END\n"s,
     {"TOP", "B1 1 2 ", "B1 3 4 "}, {}},
    {"a tab right after a number", "$SMD-TOP\nC1 100\t 200\t\nC2 -5\v 6\f\n$END\n", {"TOP", "B1 100 200 ", "B1 -5 6 "}, {}},
    {"UTF-16 without a byte order mark", "$\0S\0M\0D\0-\0T\0O\0P\0\r\0\n\0C\0001\0 \0001\0 \0002\0\r\0\n\0"s, {}, {"1:1: the file is UTF-16 text, every other byte NUL, and zirk reads 8-bit text (save it as ASCII or UTF-8): the record on line 2 is not converted", "0: no record was converted: the file is UTF-16 text, and zirk reads 8-bit text"}},
    {"an indented marker in a section", "$SMD-TOP\nC1 1 2\n\t$END\n$END\n", {"TOP", "B1 1 2 "}, {"3:2: \"\\t$END\" is no marker: markers are upper case and begin the line; no record follows it in its section"}},
    {"a file whose only records are left out", "$SMD-TOP\nU1 1 2\nU2 3 4\n$END\n", {"TOP"}, {}},
    {"a number cut where its long line is cut", "$SMD-TOP\nC1" + std::string(117, ' ') + "1000 2000 *note*\n$END\n",
     {"TOP", "B1 1000 20 "}, {"2:125: Y \"2000\" is cut at the 126th character, where its line is cut, and read as 20"}},
    {"a number cut where its long line is cut, quoted whole up to 40 bytes",
     "$SMD-TOP\nC1" + std::string(117, ' ') + "1000 2" + std::string(45, '0') + "\tx\n$END\n",
     {"TOP", "B1 1000 20 "},
     {"2:125: Y \"2" + std::string(39, '0') + "...\" is cut at the 126th character, where its line is cut, and read as 20"}},
    {"a reference that is a number", "$SMD-TOP\n 20000 -27000 0\n-5 1 2 3\n$END\n", {"TOP", "B1 -27000 0 ", "B1 1 2 "}, {"2:2: the reference \"20000\" is a number: is it missing? X and Y are taken from the fields after it", "3:1: the reference \"-5\" is a number: is it missing? X and Y are taken from the fields after it"}},
    {"tabs that join fields", "$SMD-TOP\nR1\t1000 2000 90\n\tU1 5 6\nC2 7\t8 9\n$END\n",
     {"TOP", "B1 2000 90 ", "B1 5 6 ", "B1 7 9 "}, {"2:3: \"R1\\t1000\" is one field: fields are separated by spaces only, and this line holds tabs", "3:1: \"\\tU1\" is one field: fields are separated by spaces only, and this line holds tabs", "4:5: \"7\\t8\" is one field: fields are separated by spaces only, and this line holds tabs"}},
    {"CSV and TSV lines", "$SMD-TOP\nC1,10,20\nC2\t10\t20\nC3;10;20\n$END\n", {"TOP"}, {"2:1: record has fewer than three fields; no script line written (fields are separated by spaces only, and this line holds commas)", "3:1: record has fewer than three fields; no script line written (fields are separated by spaces only, and this line holds tabs)", "4:1: record has fewer than three fields; no script line written (fields are separated by spaces only, and this line holds semicolons)", "0: no record was converted: its sections hold no record that gives a script line"}},
    {"a record with a star after its first character", "$SMD-TOP\nC1 100 200 0 10k*\nREF X Y *\n$END\n", {"TOP"}, {"2:17: the record is not converted: it holds \"*\" after its first character, and lines holding \"*\" are ignored", "0: no record was converted: its sections hold no record that gives a script line"}},
    {"the file's end told after the warnings of its last line", "$SMD-TOP\nC1 1 2\x1a\nC2 3 4\n",
     {"TOP", "B1 1 2 "},
     {"2:7: Ctrl-Z ends the input here: the record on line 3 is not converted",
      "2: the file ends without \"$END\": was it cut short?"}},
    {"records after a Ctrl-Z", "$SMD-TOP\nC1 1 2\x1a\nC2 3 4\n*\nC3 5 6\n$END\nC4 7 8\n", {"TOP", "B1 1 2 "}, {"2:7: Ctrl-Z ends the input here: the 3 records on lines 3-7 are not converted"}},
    {"records after a Ctrl-Z in the pieces of a long line",
     "$SMD-TOP\nC1 1 2\n\x1a" "C2 3 4" + std::string(120, ' ') + "C3 5 6\nC4 7 8\n$END\n",
     {"TOP", "B1 1 2 "}, {"3:1: Ctrl-Z ends the input here: the 2 records on lines 3-4 are not converted"}},
    {"records after a Ctrl-Z, in sections or not",
     "$SMD-TOP\nC1 1 2\n\x1a$VIA\nC2 1 1\n$SMD-TOP\nC3 1 1\n$SMD-TOP\nC4 1 1\n$END\n", {"TOP", "B1 1 2 "},
     {"3:1: Ctrl-Z ends the input here: the 3 records on lines 4-8 are not converted"}},
    {"two exports joined: the records after the first end marker",
     "$SMD-TOP\nC1 1 2\n$END\n$SMD-BOTTOM\nC2 3 4\n*\nU3 5 6\nC4 5 6\n$END\n", {"TOP", "B1 1 2 "},
     {"3:1: a line beginning with \"$END\" ends the conversion here: the 2 records on lines 5-8 are not converted"}},
    {"records after an end marker with more after it, in every section that follows",
     "$SMD-TOP\nC1 1 2\n$ENDTOP\nC2 3 4\n$SMD-BOTTOM\nC3 3 4\n$ENDBOTTOM\nC4 1 1\n$SMD-TOP\nC5 5 6\n",
     {"TOP", "B1 1 2 "},
     {"3:1: a line beginning with \"$END\" ends the conversion here: the 4 records on lines 4-10 are not converted"}},
    {"an end marker followed by records outside sections only", "$SMD-TOP\nC1 1 2\n$END\nC2 3 4\n$VIA\nC3 5 6\n",
     {"TOP", "B1 1 2 "}, {"3:1: a line beginning with \"$END\" ends the conversion here: the 2 records on lines 4-6 are not converted"}},
    {"a byte order mark before a marker in a section", "$SMD-TOP\nC1 1 2\n\xef\xbb\xbf$SMD-BOTTOM\nC2 3 4\n*\nC3 5 6\n$END\n",
     {"TOP", "B1 1 2 ", "B1 3 4 ", "B1 5 6 "},
     {"3:1: the UTF-8 byte order mark before \"$SMD-BOTTOM\" hides the marker: the 2 records on lines 4-6 are converted as top-side parts, X not negated (save the file without one)"}},
    {"a byte order mark before a marker outside sections", "$SMD-TOP\nC1 1 2\n$VIA\n\xef\xbb\xbf$SMD-BOTTOM\nC2 3 4\n$END\n",
     {"TOP", "B1 1 2 "},
     {"4:1: the UTF-8 byte order mark before \"$SMD-BOTTOM\" hides the marker: the record on line 5 is not converted (save the file without one)"}},
    {"an indented marker in a section and the side its records go to",
     "$SMD-TOP\nC1 1 2\n $SMD-BOTTOM\nC2 3 4\nU3 5 6\nC4 5 6\n$END\n", {"TOP", "B1 1 2 ", "B1 3 4 ", "B1 5 6 "},
     {"3:2: \" $SMD-BOTTOM\" is no marker: markers are upper case and begin the line; the 2 records on lines 4-6 are converted as top-side parts, X not negated"}},
    {"an indented end marker in a bottom section", "$SMD-BOTTOM\nC1 1 2\n $END\nC2 3 4\n$END\n",
     {"BOTTOM", "B1 -1 2 ", "B1 -3 4 "},
     {"3:2: \" $END\" is no marker: markers are upper case and begin the line; the record on line 4 is converted as a bottom-side part, X negated"}},
    {"an indented marker before a run of usual records", "$SMD-TOP\n\t$SMD-BOTTOM\n" + many_records(100) + "$END\n",
     with_records({"TOP"}, 100),
     {"2:2: \"\\t$SMD-BOTTOM\" is no marker: markers are upper case and begin the line; the 100 records on lines 3-102 are converted as top-side parts, X not negated"}},
    {"a heading line without a star", "$SMD-TOP\nRef X Y Rot\nC1 1 2\n$END\n", {"TOP", "B1 0 0 ", "B1 1 2 "},
     {"2:5: X \"X\" and Y \"Y\" hold no number and are read as 0: the part is placed at 0,0 (a heading line is ignored when it holds a \"*\")"}},
    {"a file cut inside its last record", "$SMD-BOTTOM\nC1 1 2\nC2 3 45", {"BOTTOM", "B1 -1 2 ", "B1 -3 45 "},
     {"3: the file ends without \"$END\" and its last line without a line end, whose record was converted as it stands: was it cut short?"}},
    {"characters that show as a space or as nothing join fields",
     "$SMD-TOP\nC1\xa0" "1000 2000 90\n\xc2\xa0U1 1000 2000\nC2 10\xe2\x80\x8b" "20 30\n\xef\xbb\xbfU3 5 6\nR\xc3\xa0 1 2\n$END\n",
     {"TOP", "B1 2000 90 ", "B1 1000 2000 ", "B1 10 30 ", "B1 5 6 ", "B1 1 2 "},
     {"2:3: \"C1\\xa01000\" is one field: fields are separated by spaces only, and this line holds no-break spaces",
      "3:1: \"\\xc2\\xa0U1\" is one field: fields are separated by spaces only, and this line holds no-break spaces",
      "4:6: \"10\\xe2\\x80\\x8b20\" is one field: fields are separated by spaces only, and this line holds zero-width spaces",
      "5:1: \"\\xef\\xbb\\xbfU3\" is one field: fields are separated by spaces only, and this line holds byte order marks"}},
    {"each line that lone carriage returns run records into",
     "$SMD-TOP\nC1 1 2\rC2 3 4\nC3 5 6\rC4 7 8\r\rC5 9 9\nC6 1 1\r\n$END\n", {"TOP", "B1 1 2 ", "B1 5 6 ", "B1 1 1 "},
     {"2:6: Y \"2C2\" is read as 2",
      "2:7: carriage return without a line feed: lines that end in CR alone run together, and the record \"C2 3 4\" run into this line is not converted; save the file with CR LF or LF line ends",
      "3:6: Y \"6C4\" is read as 6",
      "3:7: carriage return without a line feed: lines that end in CR alone run together, and the records \"C4 7 8\" and \"C5 9 9\" run into this line are not converted; save the file with CR LF or LF line ends"}},
    {"a lone CR that begins a line runs nothing into it", "$SMD-TOP\n\rC1 1 2\n  \rC2 3 4\rC3 5 6\n$END\n",
     {"TOP", "B1 1 2 ", "B1 3 4 "},
     {"3:9: Y \"4C3\" is read as 4",
      "3:10: carriage return without a line feed: lines that end in CR alone run together, and the record \"C3 5 6\" run into this line is not converted; save the file with CR LF or LF line ends"}},
    {"a file with LF CR line ends", "$SMD-TOP\n\rC1 1 2\n\r  C2 3 4\n\r$END\n\r", {"TOP", "B1 1 2 ", "B1 3 4 "}, {}},
    {"a Ctrl-Z at the end holds no records", "$SMD-TOP\nC1 1 2\n$END\n\x1a", {"TOP", "B1 1 2 "}, {}},
    {"records after a line beginning with $ that is no marker",
     "$SMD-TOP\nC1 1 2\n$SMD-BOT\nC2 3 4\n$VIA\nC3 5 6\n$SMD-BOTTOM\nC4 7 8\n$END\n",
     {"TOP", "B1 1 2 ", "BOTTOM", "B1 -7 8 "}, {"3:1: \"$SMD-BOT\" ends the section but is no marker: the 2 records on lines 4-6 are not converted"}},
    {"a side marker that opens nothing and what it costs",
     "$SMD-BOTTOM\nC1 1 2\n$SMD-TOP\nC2 3 4\n*\nC3 5 6\n$VIA\nC4 7 8\n$SMD-BOTTOM\n$END\n",
     {"BOTTOM", "B1 -1 2 ", "BOTTOM"}, {"3:1: \"$SMD-TOP\" on line 3 opens nothing here: the line that ends a bottom section is looked at only for \"$END\"; the 2 records on lines 4-6 are not converted (put the top section before the bottom one)", "7:1: \"$VIA\" is no marker, and no section is open after it: the record on line 8 is not converted (a side marker before it opens its section)"}},
    {"a file that ends without its end marker", "$SMD-TOP\nC1 1 2\nC2 3", {"TOP", "B1 1 2 "}, {"3:1: record has fewer than three fields; no script line written", "3: the file ends without \"$END\": was it cut short?"}},
    {"both coordinates in one warning", "$SMD-TOP\nC1 81.205 -125.84\nC2 1.5 x\n$END\n",
     {"TOP", "B1 81 -125 ", "B1 1 0 "}, {"2:4: X \"81.205\" and Y \"-125.84\" are read as 81 and -125", "3:4: X \"1.5\" is read as 1, and Y \"x\" holds no number and is read as 0"}},
    {"a position file of another tool", "Designator,Mid X,Mid Y\nC1,10.5,20\n", {}, {no_section}},
    {"fields are quoted with their bytes escaped and long ones cut",
     "$SMD-TOP\nC1 1\x1b[2J\"\\\x80 " + std::string(50, '7') + "y\n$END\n",
     {"TOP", "B1 1 1908874353 "}, {"2:5: \"1\\x1b[2J\\\"\\\\\\x80\" is one field: fields are separated by spaces only, and this line holds control bytes", "2:13: Y \"7777777777777777777777777777777777777777...\" is outside -2147483648 to 2147483647 and wraps to 1908874353"}},
    // Every line that reads as a record is converted or told, with the
    // nearest line that explains it.
    {"a misspelt top marker first, as in an export", "$SMD_TOP\nC1 1 2\nC2 3 4\n$SMD-BOTTOM\nC3 5 6\n$END\n",
     {"BOTTOM", "B1 -5 6 "},
     {"1:1: \"$SMD_TOP\" is no marker: the marker is \"$SMD-TOP\", upper case, at the start of the line; the 2 records on lines 2-3 are not converted"}},
    {"a top marker without its dollar", "SMD-TOP\nC1 1 2\n$END\n", {},
     {"1:1: \"SMD-TOP\" is no marker: the marker is \"$SMD-TOP\", upper case, at the start of the line; the record on line 2 is not converted",
      "0: no record was converted: \"SMD-TOP\" on line 1 is no marker"}},
    {"a top marker with a space for its dash", "$SMD TOP\nC1 1 2\n$END\n", {},
     {"1:1: \"$SMD TOP\" is no marker: the marker is \"$SMD-TOP\", upper case, at the start of the line; the record on line 2 is not converted",
      "0: no record was converted: \"$SMD TOP\" on line 1 is no marker"}},
    {"a no-break space before the first marker", "\xc2\xa0$SMD-TOP\nC1 1 2\n$END\n", {},
     {"1:3: \"\\xc2\\xa0$SMD-TOP\" is no marker: a no-break space before it hides it (markers begin the line); the record on line 2 is not converted",
      "0: no record was converted: \"\\xc2\\xa0$SMD-TOP\" on line 1 is no marker"}},
    {"a zero-width space before a marker in a section", "$SMD-TOP\nC1 1 2\n\xe2\x80\x8b$SMD-BOTTOM\nC2 3 4\n$END\n",
     {"TOP", "B1 1 2 ", "B1 3 4 "},
     {"3:4: \"\\xe2\\x80\\x8b$SMD-BOTTOM\" is no marker: a zero-width space before it hides it (markers begin the line); the record on line 4 is converted as a top-side part, X not negated"}},
    {"a NUL before the first marker", "\0$SMD-TOP\nC1 1 2\n$END\n"s, {},
     {"1:2: \"\\x00$SMD-TOP\" is no marker: a NUL byte before it hides it (markers begin the line); the record on line 2 is not converted",
      "0: no record was converted: \"\\x00$SMD-TOP\" on line 1 is no marker"}},
    {"a stray end marker in the bottom section", "$SMD-TOP\nC1 1 2\n$SMD-BOTTOM\nC2 3 4\n$END\nC3 5 6\nC4 7 8\n$END\n",
     {"TOP", "B1 1 2 ", "BOTTOM", "B1 -3 4 "},
     {"5:1: a line beginning with \"$END\" ends the conversion here: the 2 records on lines 6-7 are not converted"}},
    {"a stray end marker in the top section", "$SMD-TOP\nC1 1 2\n$END\nC2 3 4\n$SMD-BOTTOM\nC3 5 6\n$END\n",
     {"TOP", "B1 1 2 "},
     {"3:1: a line beginning with \"$END\" ends the conversion here: the 2 records on lines 4-6 are not converted"}},
    {"a record run onto the end marker after a lone CR and cut with its long line",
     "$SMD-TOP\nC1 1 2\n$END\rC2 3" + std::string(130, ' ') + " 4\n", {"TOP", "B1 1 2 "},
     {"3:1: a line beginning with \"$END\" ends the conversion here: the record on line 3 is not converted"}},
    {"a record run onto the end marker after a lone CR, whole before the cut, told once",
     "$SMD-TOP\nC1 1 2\n$END\rC2 3 4" + std::string(130, ' ') + "x\n", {"TOP", "B1 1 2 "},
     {"3:5: carriage return without a line feed: lines that end in CR alone run together, and the record \"C2 3 4" +
      std::string(34, ' ') + "...\" run into this line is not converted; save the file with CR LF or LF line ends"}},
    {"two exports joined, the second after a byte order mark", "$SMD-TOP\nC1 1 2\n$END\n\xef\xbb\xbf$SMD-TOP\nC2 3 4\n$END\n",
     {"TOP", "B1 1 2 "},
     {"3:1: a line beginning with \"$END\" ends the conversion here: the record on line 5 is not converted"}},
    {"a NUL inside Y", "$SMD-TOP\nC1 1000 20\00000\n$END\n"s, {"TOP", "B1 1000 20 "},
     {"2:9: Y \"20\" is cut by a NUL byte after it, which ends the usable text of its line, and read as 20"}},
    {"a NUL before each of two records, each told", "$SMD-TOP\nC1 1 2\n\0C2 3 4\n\0C3 5 6\n$END\n"s, {"TOP", "B1 1 2 "},
     {"3:1: NUL byte: the rest of its line is ignored (is the file UTF-16, or no text?)",
      "4:1: NUL byte: the rest of its line is ignored (is the file UTF-16, or no text?)"}},
    {"records before any marker", "C1 1 2\nC2 3 4\n$SMD-TOP\nC3 5 6\n$END\n", {"TOP", "B1 5 6 "},
     {"1: no section is open here: no line beginning with \"$SMD-TOP\" or \"$SMD-BOTTOM\" comes before this line; the 2 records on lines 1-2 are not converted (a side marker before them opens their section)"}},
    // What changes nothing is not told.
    {"a lone CR after the end marker", "$SMD-TOP\nC1 1 2\n$END\rxx\n", {"TOP", "B1 1 2 "}, {}},
    {"a long line of spaces before an exact record", "$SMD-TOP\n" + std::string(200, ' ') + "C1 1 2\n$END\n",
     {"TOP", "B1 1 2 "}, {}},
    {"a misspelt end marker at the file's end", "$SMD-TOP\nC1 1 2\n$end\n", {"TOP", "B1 1 2 "},
     {"3:1: \"$end\" is no marker: markers are upper case and begin the line; it ends the section",
      "3: the file ends without \"$END\": \"$end\" on line 3 is no end marker (markers are upper case and begin the line)"}},
    // The texts name the true cause.
    {"fields joined by bytes that show as white space or as nothing",
     "$SMD-TOP\nC1\xc2\xa0" "1000\xc2\xa0" "2000\nC2\xe2\x80\x8b" "1\xe2\x80\x8b" "2\nC3\v1\v2\nC4\xef\xbb\xbf" "1 2\nC5 1\0 2\nC6 7 8\n$END\n"s,
     {"TOP", "B1 7 8 "},
     {"2:1: record has fewer than three fields; no script line written (fields are separated by spaces only, and this line holds no-break spaces)",
      "3:1: record has fewer than three fields; no script line written (fields are separated by spaces only, and this line holds zero-width spaces)",
      "4:1: record has fewer than three fields; no script line written (fields are separated by spaces only, and this line holds control bytes)",
      "5:1: record has fewer than three fields; no script line written (fields are separated by spaces only, and this line holds byte order marks)",
      "6:1: record has fewer than three fields; no script line written (fields are separated by spaces only, and this line holds a NUL byte)",
      "6:5: NUL byte: the rest of its line is ignored (is the file UTF-16, or no text?)"}},
    {"a line cut inside X", "$SMD-TOP\nC1" + std::string(121, ' ') + "12345 2\n$END\n", {"TOP"},
     {"2:1: record has fewer than three fields; no script line written (its line is cut at the 126th character, inside this record, and what follows is read as a line of its own: keep lines to 125 characters)",
      "0: no record was converted: its sections hold no record that gives a script line"}},
    {"words after a record are no heading", "$SMD-TOP\nC1 1000 2000 " + [] {
         // Built by a lambda called on the spot, since the string constructor repeats one
         // character only. The 13 characters before the words leave room for 113 of them: nine
         // pairs and one "lorem". The rest begins at column 127 with " ipsum lorem ipsum", so
         // "ipsum" at 128 is taken as the reference and "lorem" at 134 as X, the column in the
         // expected warning.
         std::string words;
         // Twelve pairs are 144 characters, of which 31 fall after the cut. With ten pairs only "
         // ipsum " would be left, one word and too little for a record, and the row would no
         // longer test what it is for.
         for (int i = 0; i < 12; ++i)
             words += "lorem ipsum ";
         return words;
     }() + "\n$END\n",
     {"TOP", "B1 1000 2000 ", "B1 0 0 "},
     {"2:127: " + long_line + ", and gives the record line \"B1 0 0\"",
      "2:134: X \"lorem\" and Y \"ipsum\" hold no number and are read as 0"}},
    {"a file whose only marker is misspelt", "$SMD_TOP\nC1 1 2\n$END\n", {},
     {"1:1: \"$SMD_TOP\" is no marker: the marker is \"$SMD-TOP\", upper case, at the start of the line; the record on line 2 is not converted",
      "0: no record was converted: \"$SMD_TOP\" on line 1 is no marker"}},
    {"a file with lone CRs for line ends, told once",
     "$SMD-TOP\rC1 1.5 2\rC2 3 4\rC3 5.5 6\rC4 7 8\rC5 9 1\rC6 2 3\rC7 1.5 1\rC8 1 1\rC9 2 2\rC10 3 3\rC11 4 4\rC12 5 5\r"
     "C13 6 6\rC14 7 7\rC15 8.5 8\rC16 9 9\r$END\r",
     {"TOP"},
     {"1:9: carriage return without a line feed: lines that end in CR alone run together, and the records \"C1 1.5 2\", \"C2 3 4\", \"C3 5.5 6\" and 13 more run into this line are not converted; save the file with CR LF or LF line ends",
      "0: no record was converted: its lines end in a carriage return alone, so they run together"}},
    {"columns count carriage returns", "$SMD-TOP\n\r\r\r\rC1 1.5 2\n$END\n", {"TOP", "B1 1 2 "},
     {"2:8: X \"1.5\" is read as 1"}},
};

struct record_case {
    // Chooses the marker, the preamble and the prefix of the name. The functions below compare it
    // with SIDE_TOP alone, so any other value is handled as the bottom side.
    side_kind side;
    // Written without a line end, which record_placement adds. As a plain C string it cannot hold
    // a NUL byte; records with one belong in the tables above.
    const char *record;
    // Must not be null, since record_script reads its first character. It is the whole script
    // line, with the space after Y and, for the bottom side, the sign already turned.
    const char *line;  // "" when the record gives none
    // The columns count from the start of the record, as they are when nothing is put before it on
    // its line. With a lead they have to be moved on by its length, the shift columns_moved makes.
    std::vector<std::string> warnings = {};  // each "2: " and a text
};

// On the bottom side the sign is turned in the text, not in the number: a negative X loses its
// minus and any other gets one. That is why 0 and -0 both give "-0", and why -2147483648 gives
// 2147483648, which 32 bits cannot hold. Numbers out of range wrap modulo 2 to the 32nd:
// 4294967297 is 4294967296 + 1 and becomes 1. Faults in X and Y share one warning, placed at X;
// when only Y is at fault the column is Y's, 16 in "R1 -2147483648 2147483648".
inline const record_case record_cases[] = {
    {SIDE_TOP, "C12 1250 -340 90", "B1 1250 -340 ", {}},
    {SIDE_BOTTOM, "C12 1250 -340 90", "B1 -1250 -340 ", {}},
    {SIDE_TOP, "C3 0 75", "B1 0 75 ", {}},
    {SIDE_BOTTOM, "C3 0 75", "B1 -0 75 ", {}},
    {SIDE_BOTTOM, "C3 -0 75", "B1 -0 75 ", {}},
    {SIDE_BOTTOM, "C3 0.7 0", "B1 -0 0 ", {"2:4: X \"0.7\" is read as 0"}},
    {SIDE_BOTTOM, "C3 5 -0", "B1 -5 0 ", {}},
    {SIDE_TOP, "U7 100 200", "", {}},
    {SIDE_BOTTOM, "U7 100 200", "", {}},
    {SIDE_TOP, "u7 100 200", "B1 100 200 ", {}},
    {SIDE_TOP, "R1 2147483647 -2147483647", "B1 2147483647 -2147483647 ", {}},
    {SIDE_TOP, "R1 2147483648 5", "B1 -2147483648 5 ", {"2:4: X \"2147483648\" is outside -2147483648 to 2147483647 and wraps to -2147483648"}},
    {SIDE_BOTTOM, "R1 2147483648 5", "B1 2147483648 5 ", {"2:4: X \"2147483648\" is outside -2147483648 to 2147483647 and wraps to -2147483648"}},
    {SIDE_BOTTOM, "R1 -2147483648 2147483648", "B1 2147483648 -2147483648 ", {"2:16: Y \"2147483648\" is outside -2147483648 to 2147483647 and wraps to -2147483648"}},
    {SIDE_TOP, "R1 4294967297 -4294967297", "B1 1 -1 ", {"2:4: X \"4294967297\" and Y \"-4294967297\" are outside -2147483648 to 2147483647 and wrap to 1 and -1"}},
    {SIDE_TOP, "R1 99999999999999999999 1", "B1 1661992959 1 ", {"2:4: X \"99999999999999999999\" is outside -2147483648 to 2147483647 and wraps to 1661992959"}},
    {SIDE_TOP, "D2 2500.4 -1200.9 270", "B1 2500 -1200 ", {"2:4: X \"2500.4\" and Y \"-1200.9\" are read as 2500 and -1200"}},
    {SIDE_TOP, "C1 126000.000 -5.0", "B1 126000 -5 ", {}},  // exact: a fraction of zeros changes nothing
    {SIDE_BOTTOM, "C1 126000.000x 5,000", "B1 -126000 5 ", {"2:4: X \"126000.000x\" and Y \"5,000\" are read as 126000 and 5"}},
    // Characters that show as a space or as nothing at the end of a number's
    // field end it as a space does: no change, as a tab there is none.
    // Followed by more, they may stand inside the number as it is seen.
    {SIDE_TOP, "C1 1000\xa0 2\xc2\xa0", "B1 1000 2 ", {}},
    {SIDE_BOTTOM, "C1 -7 2.000\xe2\x80\x8b\xef\xbb\xbf", "B1 7 2 ", {}},
    {SIDE_TOP, "C1 5 2\xe2\x80\x8b" "000", "B1 5 2 ", {"2:6: Y \"2\\xe2\\x80\\x8b000\" is read as 2"}},
    {SIDE_TOP, "C1 5 20\xc2\xa0" "000", "B1 5 20 ", {"2:6: Y \"20\\xc2\\xa0000\" is read as 20"}},
    // A no-break space after Y that begins no group of three digits
    // separates a later field, and a point with nothing after it is exact.
    {SIDE_TOP, "C1 1000 2000\xc2\xa0" "90", "B1 1000 2000 ", {}},
    {SIDE_BOTTOM, "C1 1000. 2000.", "B1 -1000 2000 ", {}},
    {SIDE_TOP, "C1 2.5\xa0 6\xef\xbb\xbfx", "B1 2 6 ", {"2:4: X \"2.5\\xa0\" and Y \"6\\xef\\xbb\\xbfx\" are read as 2 and 6"}},
    {SIDE_TOP, "C1 +7 abc", "B1 7 0 ", {"2:7: Y \"abc\" holds no number and is read as 0"}},
    {SIDE_TOP, "C1 -12.7 12.7", "B1 -12 12 ", {"2:4: X \"-12.7\" and Y \"12.7\" are read as -12 and 12"}},
    {SIDE_TOP, "C1 \t\v\f12 -\t5", "B1 12 0 ", {"2:10: Y \"-\\t5\" holds no number and is read as 0"}},
    {SIDE_TOP, "C1 +-3 --4", "B1 0 0 ", {"2:4: X \"+-3\" and Y \"--4\" hold no number and are read as 0: the part is placed at 0,0 (a heading line is ignored when it holds a \"*\")"}},
    {SIDE_TOP, "C1 007 -000", "B1 7 0 ", {}},
    {SIDE_TOP, "C1 9 10", "B1 9 10 ", {}},
    {SIDE_TOP, "C1 99 -100", "B1 99 -100 ", {}},
    {SIDE_TOP, "C1 9999999 10000000", "B1 9999999 10000000 ", {}},
    {SIDE_TOP, "C1 99999999 -100000000", "B1 99999999 -100000000 ", {}},
    {SIDE_TOP, "C1 999999999 1000000000", "B1 999999999 1000000000 ", {}},
    {SIDE_TOP, "C1 12345678x 1234567.8", "B1 12345678 1234567 ", {"2:4: X \"12345678x\" and Y \"1234567.8\" are read as 12345678 and 1234567"}},
    {SIDE_TOP, "C1 12x34 ", "B1 12 0 ", {"2:4: X \"12x34\" is read as 12, and Y \"\" holds no number and is read as 0"}},
    {SIDE_BOTTOM, "C1 1234567 -7654321 0", "B1 -1234567 -7654321 ", {}},
    {SIDE_BOTTOM, "C1 -1234567 7654321x", "B1 1234567 7654321 ", {"2:13: Y \"7654321x\" is read as 7654321"}},
    {SIDE_TOP, "C1 12345678 -1", "B1 12345678 -1 ", {}},
    {SIDE_TOP, "C1 5x 6", "B1 5 6 ", {"2:4: X \"5x\" is read as 5"}},
    {SIDE_TOP, "C1 5  -6", "B1 5 -6 ", {}},
    {SIDE_TOP, "C1  5 6", "B1 5 6 ", {}},
    {SIDE_BOTTOM, "C1 5 06", "B1 -5 6 ", {}},
    {SIDE_BOTTOM, "C1 -5 -0", "B1 5 0 ", {}},
    {SIDE_TOP, "C1 5 -", "B1 5 0 ", {"2:6: Y \"-\" holds no number and is read as 0"}},
    {SIDE_TOP, "C1 - 6", "B1 0 6 ", {"2:4: X \"-\" holds no number and is read as 0"}},
    {SIDE_TOP, "C1 5 +6", "B1 5 6 ", {}},
    {SIDE_TOP, "R\x7f" "1 5 6", "B1 5 6 ", {}},  // DEL is no control byte: the reference holds it
    // The limits of the run of usual records, each side of each: X and Y
    // of up to seven digits, whose script text of at most 16 bytes is
    // copied in one go; common lines of up to 56 characters; lines of up
    // to 60 characters that the usual read takes from their bitmaps.
    {SIDE_TOP, "C1 1234567 -1234567", "B1 1234567 -1234567 ", {}},
    {SIDE_BOTTOM, "C1 -1234567 1234567", "B1 1234567 1234567 ", {}},
    {SIDE_TOP, "C1 12345678 -1234567", "B1 12345678 -1234567 ", {}},
    {SIDE_BOTTOM, "C1 12345678 -1234567", "B1 -12345678 -1234567 ", {}},
    {SIDE_TOP, "C1 1234567 -12345678", "B1 1234567 -12345678 ", {}},
    {SIDE_BOTTOM, "C1 -1234567 12345678", "B1 1234567 12345678 ", {}},
    {SIDE_TOP, "C1 10 -01", "B1 10 -1 ", {}},
    {SIDE_TOP, "C1 01 -10", "B1 1 -10 ", {}},
    {SIDE_TOP, "C1 1234567 -1234567 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "B1 1234567 -1234567 ", {}},  // 56 characters
    {SIDE_TOP, "C1 1234567 -1234567 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "B1 1234567 -1234567 ", {}},  // 57
    {SIDE_BOTTOM, "C1 1234567 -1234567 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "B1 -1234567 -1234567 ", {}},  // 60
    {SIDE_BOTTOM, "C1 1234567 -1234567 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "B1 -1234567 -1234567 ", {}},  // 61
};

// The side goes into the name because the same record appears for both: "C12 1250 -340 90" gives
// top_C12_1250_minus340_90 and bottom_C12_1250_minus340_90.
inline std::string record_case_name(const record_case &c)
{
    // The inner parentheses are needed: + binds tighter than ?:, so without them every top case
    // would be named "top" and nothing more. The record is made a std::string because two C
    // strings cannot be added.
    return case_name((c.side == SIDE_TOP ? "top " : "bottom ") + std::string(c.record));
}

// The placement text of a record case, its line long when lead is set, in
// a section that its end marker closes, and the script it gives.
inline std::string record_placement(const record_case &c, const std::string &lead = {})
{
    return (c.side == SIDE_TOP ? "$SMD-TOP\r\n" : "$SMD-BOTTOM\r\n") + lead + c.record + "\r\n$END\r\n";
}

// Takes no lead, because spaces before a record change the columns of its warnings but not the
// script. "U7 100 200" on the top side gives 12 lines: three of header, seven of preamble and two
// of footer. A record that converts adds one more before the footer.
inline std::string record_script(const record_case &c)
{
    // The side's preamble is expected even when the record gives no line, since the marker alone
    // opens the section.
    std::vector<std::string> body = {c.side == SIDE_TOP ? "TOP" : "BOTTOM"};
    // Looks at the first character, which is the closing NUL when the line is "". Without this
    // test an empty string would join the body and script_of would turn it into a bare CR LF
    // before the footer.
    if (*c.line)
        body.push_back(c.line);
    return script_of(body);
}

}  // namespace conversion_cases
