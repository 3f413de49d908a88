// The conversion pass: one forward walk over a placement file that writes
// its command script.
#pragma once

#include <string_view>

#include "formats.h"
#include "line_reader.h"
#include "preview.h"
#include "script_writer.h"
#include "warnings.h"

// Told about input that the file's rules convert otherwise than its author
// may have meant; line_no is the line of the placement file, 0 for the
// whole file.
using warn_fn = void (*)(void *listener, warning_kind kind, unsigned long line_no, std::string_view text);

struct conversion {
    line_reader &in_file;
    script_writer &out_file;
    warn_fn warn;
    void *listener;

    unsigned long placed = 0;           // record lines written
    unsigned seen = 0;                  // line_flag and seen_flag bits of what the file showed
    unsigned long long_line_told = 0;   // the last line warned about as long
    preview *picture = nullptr;         // given, every record line is drawn there too
};

// What the pass saw besides the reader's line flags, for the warning that
// nothing was placed.
enum seen_flag : unsigned {
    SEEN_NEAR_MARKER = 1u << 8,
    SEEN_SECTION = 1u << 9,
};

// The kinds of line that end a section.
enum class section_end_kind { top_marker, bottom_marker, end_marker, other, end_of_input };

struct section_end {
    section_end_kind kind;
    unsigned long line_no;  // 0 at the end of the input
};

// The scan: writes the header, a preamble and the converted records for
// each side section it opens, and the footer.
void scan(conversion &pass);

// Converts one section's records on the given side, up to a line beginning
// with "$" or the end of the input, and says which of them it was.
section_end convert_section(conversion &pass, side_kind side);

// What a record line gives.
enum class record_kind { placed, left_out, too_few_fields, blank };

struct record {
    record_kind kind;
    // The values read, when placed; only x.negative when span is set.
    number_text x, y;
    // The fields X and Y were read from, when placed and span is not set;
    // Y's is empty when it was the line feed.
    std::string_view x_field, y_field;
    // For the usual record the script's text of X and Y stands in the line
    // itself: X's digits, a space, Y's sign and digits. Then span points at
    // X's first digit and holds span_size (at most SPAN_TEXT_MAX) bytes.
    const char *span;
    std::size_t span_size;
};

// A record line read from masks and words where it can be, by bytes
// otherwise: the way the pass reads every record.
record read_record(const placement_line &line);

// The same read byte by byte: the reference read_record must match.
record read_record_bytewise(const placement_line &line);

// Warning texts, and the parts of those made for the case.
inline constexpr const char *WARN_SHORT_RECORD =
    "record has fewer than three fields; no script line written";
inline constexpr const char *WARN_TOP_NOT_OPENED =
    "\"$SMD-TOP\" here only ends the section before it; the section it opens is not converted";
inline constexpr const char *WARN_BOTTOM_NOT_OPENED =
    "\"$SMD-BOTTOM\" here only ends the section before it; the section it opens is not converted";
inline constexpr std::string_view WARN_READ_AS = " is read as ";
inline constexpr std::string_view WARN_NO_NUMBER = " holds no number and is read as 0";
inline constexpr std::string_view WARN_WRAPS = " is outside -2147483648 to 2147483647 and wraps to ";
inline constexpr const char *WARN_LONG_LINE =
    "line is longer than 125 characters; what follows its 126th is read as a line of its own";
inline constexpr const char *WARN_LONE_CR =
    "carriage return without a line feed: lines that end in CR alone run together "
    "(saved with old Mac line ends?)";
inline constexpr const char *WARN_NUL =
    "NUL byte: the rest of its line is ignored (is the file UTF-16, or no text?)";
inline constexpr const char *WARN_BOM_UTF8 =
    "the file begins with a UTF-8 byte order mark, which is read as part of its first line "
    "(save it without one)";
inline constexpr const char *WARN_BOM_UTF16 =
    "the file begins with a UTF-16 byte order mark: it is no 8-bit text (save it as ASCII or UTF-8)";
inline constexpr std::string_view WARN_NEAR_MARKER = " is no marker: markers are upper case and begin the line";
inline constexpr std::string_view WARN_NO_RECORDS = "no record was converted: ";
inline constexpr const char *CAUSE_UTF16 = "the file is UTF-16 text, and zirk reads 8-bit text";
inline constexpr const char *CAUSE_LONE_CR = "its lines end in a carriage return alone, so they run together";
inline constexpr const char *CAUSE_NUL = "it holds NUL bytes; is it 8-bit text?";
inline constexpr const char *CAUSE_NEAR_MARKER = "its markers are not upper case or do not begin their lines";
inline constexpr const char *CAUSE_BOM = "the byte order mark hides the marker on its first line";
inline constexpr const char *CAUSE_NO_SECTION = "it has no line beginning with \"$SMD-TOP\" or \"$SMD-BOTTOM\"";
inline constexpr const char *CAUSE_NO_RECORD = "its sections hold no record that gives a script line";
