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
    side_kind side = SIDE_TOP;  // side of the current section
};

// The scan: writes the header, a preamble and the converted records for
// each side section it opens, and the footer.
void scan(conversion &pass);

// Converts one section's records, up to a line beginning with "$" or the
// end of the input. That line stays the reader's current line.
void convert_section(conversion &pass);

// Warning texts.
inline constexpr const char *WARN_SHORT_RECORD =
    "record has fewer than three fields; no script line written";
inline constexpr const char *WARN_TOP_NOT_OPENED =
    "\"$SMD-TOP\" here only ends the section before it; the section it opens is not converted";
inline constexpr const char *WARN_BOTTOM_NOT_OPENED =
    "\"$SMD-BOTTOM\" here only ends the section before it; the section it opens is not converted";
