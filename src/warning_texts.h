// The warnings zirk gives about a placement file: their kinds, and for
// each kind its text and what the summary line calls it, in one table.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "coordinates.h"
#include "formats.h"
#include "invisible_characters.h"

enum class warning_kind {
    short_record,             // a record of fewer than three fields
    top_not_opened,           // "$SMD-TOP" ending a section, opening none
    bottom_not_opened,        // "$SMD-BOTTOM" ending a bottom section
    number_ends_early,        // a coordinate read only up to where its number ends
    no_number,                // a coordinate field with no number, read as 0
    number_wraps,             // a coordinate outside the 32-bit range
    number_cut,               // a coordinate cut where a long line is cut
    number_reference,         // a reference that is a number: X and Y taken from the fields after it
    control_in_field,         // a tab, another control byte or an invisible character joining fields
    starred_record,           // a record ignored for a "*" after its first character
    section_end_no_marker,    // a "$" line that is no marker ends a section, and records follow it
    after_ctrl_z,             // records after the Ctrl-Z that ends the input
    after_end_marker,         // records after the end marker that ends the conversion
    no_end_marker,            // the file ends without "$END"
    long_line,                // a line read as more than one, its rest used
    lone_carriage_return,     // lines ending in CR alone run together
    nul_byte,                 // a NUL hides what its line holds
    utf8_byte_order_mark,     // a UTF-8 byte order mark hides the marker on the first line
    utf16,                    // the file is UTF-16 text
    near_marker,              // a marker but for letter case, spelling or what stands before it
    outside_sections,         // records before any side marker, which no section holds
    no_records,               // the script places nothing
};
inline constexpr std::size_t WARNING_KINDS = static_cast<std::size_t>(warning_kind::no_records) + 1;

// The warning's text. For a coordinate's kinds and near_marker the words
// that follow the field quoted before them; for no_records the words
// before its cause; for the kinds that tell records lost, the words after
// what lost them.
std::string_view warning_text(warning_kind kind);

// What the summary line calls warnings of the kind.
std::string_view warning_summary(warning_kind kind);

// A coordinate of a record as a warning tells it: its axis ("X" or "Y"),
// its field, what was read, and whether the field was cut where its long
// line is cut.
struct coordinate_note {
    std::string_view axis, field;
    coordinate read;
    bool cut = false;
    bool cut_by_nul = false;  // a NUL stands right after the field, and digits after it
};

// What a warning calls the coordinates.
inline constexpr std::string_view AXIS_X = "X", AXIS_Y = "Y";

// Whether the rules changed the coordinate, and the kind of warning then.
bool is_changed(const coordinate_note &note);
warning_kind note_kind(const coordinate_note &note);

// The one warning about a record's coordinates, of those changed: X's and
// Y's in one sentence ("X "1.5" and Y "2.5" are read as 1 and 2"), or an
// empty text when the rules changed neither. Where both hold no number,
// that a heading is ignored when it holds a "*", unless it may be no
// heading (heading_hint false: the rest of a long line).
std::string coordinates_warning(const coordinate_note &x, const coordinate_note &y, bool heading_hint = true);

// Records the rules pass over, told with what lost them: how many, and
// the lines of the first and the last.
struct lost_records {
    unsigned long count = 0, first = 0, last = 0;
};

// What keeps a line that looks like a marker from being one: letter case
// or leading spaces or tabs, its spelling (no "$", "_" or a space for
// "-"), or a byte before it that shows as white space or as nothing.
enum class marker_flaw { case_or_place, spelling, hidden_byte };

// The words that begin a near marker's warnings: the line shown up to the
// marker's end, and why it is no marker. marker is the one it nearly is;
// hidden names the byte before it for hidden_byte.
struct near_marker_words {
    std::string_view shown;
    marker_flaw flaw = marker_flaw::case_or_place;
    std::string_view marker;
    std::string_view hidden = {};
};
std::string near_marker_text(const near_marker_words &words);

// The warnings about a line that would be a marker, saying what became of
// the records it would have opened or ended: the lines after a near end
// marker read on; the records after a near side marker read outside
// sections, or after one that ends a section (ends_section), not
// converted.
std::string near_end_marker_warning(const near_marker_words &words);
std::string near_marker_lost_warning(const near_marker_words &words, bool ends_section, const lost_records &lost);

// The warning about a reference that is a number.
std::string number_reference_warning(std::string_view reference);

// What a warning calls bytes of the kind: "tabs", "no-break spaces".
std::string_view joiner_name(joiner_kind kind);

// The warning about a field that such bytes join to the next.
std::string control_in_field_warning(std::string_view field, joiner_kind kind);

// The warning about a record of fewer than three fields, with a hint when
// the line holds tabs, commas, semicolons, or other bytes that show as
// white space or as nothing (a NUL among them where nul is set); or, when
// the line was cut inside its reference or X (cut), that it was cut.
std::string short_record_warning(std::string_view text, bool nul = false, bool cut = false);

// The warnings about the rest of a long line that changes the script,
// saying what it became: the end of its section, a marker, or a record
// line, X and Y given as their signs and digits.
std::string long_line_ends_section_warning();
std::string long_line_marker_warning(std::string_view marker);
std::string long_line_record_warning(bool x_negative, std::string_view x_digits, bool y_negative,
                                     std::string_view y_digits);

// Appends a warning's text to the notes of a record that the listener is
// told, "; " between them.
void append_note(std::string &notes, std::string_view text);


// The warning about a side marker on line_no that ends a section of the
// side given and opens nothing (top_not_opened or bottom_not_opened): why,
// the records it would have opened, and how to have them converted.
std::string marker_opens_nothing_warning(warning_kind kind, side_kind ended, unsigned long line_no,
                                         const lost_records &lost);

// The warning of a kind that tells records lost: utf8_byte_order_mark
// (subject the marker hidden), section_end_no_marker (the line's first
// field; ended_section when it ended a section, not when it was read
// outside sections), after_ctrl_z and after_end_marker (no subject),
// outside_sections (no subject), utf16.
std::string lost_records_warning(warning_kind kind, std::string_view subject, const lost_records &lost,
                                 bool ended_section = true);

// The warning of a section line that hides a marker behind a UTF-8 byte
// order mark (utf8_byte_order_mark, subject the marker) or would be one
// (near_marker, subject the near marker's text): the records the section
// converted from it on, on the side given.
std::string converted_records_warning(warning_kind kind, std::string_view subject, side_kind side,
                                      const lost_records &lost);

// What most likely kept a file from placing anything, most telling first:
// the file's encoding or line ends, a NUL, the first run of records told
// as not converted, or no section, or no record in the sections.
enum class no_records_cause {
    utf16,
    lone_carriage_return,
    nul_byte,
    records_lost,
    no_section,
    no_record,
};

// For records_lost: the kind of the warning that first told records not
// converted, its line, what it named, and whether a section was opened.
struct loss_told {
    warning_kind kind;
    unsigned long line_no;
    std::string_view subject;
    bool section;
};

std::string no_records_warning(no_records_cause cause, const loss_told &loss = {});

// The warning about lines that end in a carriage return alone and run
// together, naming the records run into the line, which are not converted.
std::string lone_carriage_return_warning(const std::vector<std::string_view> &lost);

// The warning about a file that ends without its end marker; when its last
// line has no line end and gave a record line, it says so.
std::string no_end_marker_warning(bool last_record_unended);

// The warning about a file that ends without its end marker where a line
// nearly is one: shown up to the marker's end, on line line_no.
std::string near_end_instead_warning(std::string_view shown, unsigned long line_no);

// The note at the end of the log when most coordinates have a fraction.
std::string_view fraction_note();

// A count and the words for one or for more: "1 warning", "2 warnings".
std::string count_of(unsigned long n, std::string_view one, std::string_view many);
std::string warnings_count(unsigned long n);
// What follows a kind's count in the log's last line when n of them were
// not printed: ", 15 not shown".
std::string not_shown_count(unsigned long n);

// Bytes of the placement file quoted for a warning: printable ASCII as it
// is, anything else escaped, so that no byte can garble the terminal, and
// cut with "..." past QUOTE_MAX bytes.
inline constexpr std::size_t QUOTE_MAX = 40;
std::string quoted(std::string_view bytes);

// A file name quoted for a message: escaped as a field is, but whole, and
// with its other UTF-8 characters as they are, the C1 controls (U+0080 to
// U+009F) and bytes that are no UTF-8 but escaped.
std::string quoted_name(std::string_view name);
