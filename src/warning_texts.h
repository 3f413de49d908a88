// The warnings zirk gives about a placement file: their kinds, and for
// each kind its text and what the summary line calls it, in one table.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "coordinates.h"

enum class warning_kind {
    short_record,           // a record of fewer than three fields
    top_not_opened,         // "$SMD-TOP" ending a section, opening none
    bottom_not_opened,      // "$SMD-BOTTOM" ending a bottom section
    number_ends_early,      // a coordinate read only up to where its number ends
    no_number,              // a coordinate field with no number, read as 0
    number_wraps,           // a coordinate outside the 32-bit range
    long_line,              // a line read as more than one, its rest used
    lone_carriage_return,   // lines ending in CR alone run together
    nul_byte,               // a NUL hides the rest of its line
    utf8_byte_order_mark,   // the file begins with a UTF-8 byte order mark
    utf16_byte_order_mark,  // the file begins with a UTF-16 byte order mark
    near_marker,            // a marker but for letter case or leading spaces
    names_left_out,         // names on the command line past the script's, ignored
    no_records,             // the script places nothing
};
inline constexpr std::size_t WARNING_KINDS = static_cast<std::size_t>(warning_kind::no_records) + 1;

// The warning's text. For a coordinate's kinds and near_marker the words
// that follow the field quoted before them; for names_left_out the words
// between the names and the script's name; for no_records the words
// before its cause.
std::string_view warning_text(warning_kind kind);

// What the summary line calls warnings of the kind.
std::string_view warning_summary(warning_kind kind);

// The kind of warning a coordinate's change gives; none gives none.
warning_kind coordinate_warning_kind(coordinate_change change);

// The warning about a coordinate read from field, for the axis named
// ("X" or "Y"), or an empty text when the rules changed nothing.
std::string coordinate_warning(std::string_view axis, std::string_view field, const coordinate &read);

// The warning about a line that would be a marker but for letter case or
// leading spaces, shown up to the marker's end.
std::string near_marker_warning(std::string_view shown);

// What most likely kept a file from placing anything, most telling first.
enum class no_records_cause { utf16, lone_carriage_return, nul_byte, near_marker, byte_order_mark, no_section, no_record };

std::string no_records_warning(no_records_cause cause);

// Bytes of the placement file quoted for a warning: printable ASCII as it
// is, anything else escaped, so that no byte can garble the terminal, and
// cut with "..." past QUOTE_MAX bytes.
inline constexpr std::size_t QUOTE_MAX = 40;
std::string quoted(std::string_view bytes);
