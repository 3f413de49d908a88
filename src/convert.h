// The conversion pass: one forward walk over a placement file that writes
// its command script.
#pragma once

#include "formats.h"
#include "line_reader.h"
#include "script_writer.h"

// Told about input the pass converts its own way and that the user may
// want to look at; line_no is the line of the placement file.
using warn_fn = void (*)(void *listener, unsigned long line_no, const char *text);

struct conversion {
    line_reader &in_file;
    script_writer &out_file;
    warn_fn warn;
    void *listener;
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

// Warning texts.
inline constexpr const char *WARN_SHORT_RECORD =
    "record has fewer than three fields; no script line written";
inline constexpr const char *WARN_TOP_NOT_OPENED =
    "\"$SMD-TOP\" here only ends the section before it; the section it opens is not converted";
inline constexpr const char *WARN_BOTTOM_NOT_OPENED =
    "\"$SMD-BOTTOM\" here only ends the section before it; the section it opens is not converted";
