// The section loop: the conversion pass, one forward walk over a placement
// file that writes its command script and tells its listener what it sees.
#pragma once

#include "formats.h"
#include "line_reader.h"
#include "pass_listener.h"
#include "script_writer.h"

struct conversion {
    line_reader &reader;
    script_writer &writer;
    pass_listener &listener;

    unsigned long placed = 0;           // record lines written
    unsigned seen = 0;                  // line_flag and seen_flag bits of what the file showed
    unsigned long long_line_told = 0;   // the last line warned about as long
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

// The whole conversion: writes the header, a preamble and the converted
// records for each side section it opens, and the footer.
void convert_placement(conversion &pass);

// Converts one section's records on the given side, up to a line beginning
// with "$" or the end of the input, and says which of them it was.
section_end convert_section(conversion &pass, side_kind side);
