// The warnings zirk gives about a placement file, and the log that prints
// them as NAME:LINE: warning: TEXT, each kind only its first few times.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class warning_kind {
    short_record,          // a record of fewer than three fields
    top_not_opened,        // "$SMD-TOP" ending a section, opening none
    bottom_not_opened,     // "$SMD-BOTTOM" ending a bottom section
    number_ends_early,     // a coordinate read only up to where its number ends
    no_number,             // a coordinate field with no number, read as 0
    number_wraps,          // a coordinate outside the 32-bit range
    long_line,             // a line read as more than one, its rest used
    lone_carriage_return,  // lines ending in CR alone run together
    nul_byte,              // a NUL hides the rest of its line
    byte_order_mark,       // the file begins with a byte order mark
    near_marker,           // a marker but for letter case or leading spaces
    names_left_out,        // names on the command line past the script's, ignored
    no_records,            // the script places nothing
};
inline constexpr std::size_t WARNING_KINDS = static_cast<std::size_t>(warning_kind::no_records) + 1;

// Each kind is printed this many times; the others are counted, and said
// in one line at the end.
inline constexpr unsigned long WARNINGS_SHOWN = 10;

// Takes one line of text, without its line end.
using print_fn = void (*)(void *sink, std::string_view line);

struct warning_log {
    std::string_view file_name;  // as the user gave it
    print_fn print;
    void *sink;
    unsigned long found[WARNING_KINDS] = {};
};

// Counts a warning, and prints it while its kind has been printed fewer
// than WARNINGS_SHOWN times. Line 0 stands for the whole file.
void log_warning(warning_log &log, warning_kind kind, unsigned long line_no, std::string_view text);

// Prints, for each kind found more often than it was printed, how many
// more there were.
void log_summary(warning_log &log);

// How many warnings were found, printed or not.
unsigned long warnings_found(const warning_log &log);

// Bytes of the placement file quoted for a warning: printable ASCII as it
// is, anything else escaped, so that no byte can garble the terminal, and
// cut with "..." past QUOTE_MAX bytes.
inline constexpr std::size_t QUOTE_MAX = 40;
std::string quoted(std::string_view bytes);
