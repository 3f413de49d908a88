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
    unsigned long left_out = 0;         // records left out for their references
    unsigned long fractions = 0;        // coordinates placed whose fraction was cut off
    unsigned seen = 0;                  // line_flag and seen_flag bits of what the file showed
    unsigned long long_line_told = 0;   // the last line warned about as long
};

// The whole conversion: writes the header, a preamble and the converted
// records for each side section it opens, and the footer.
void convert_placement(conversion &pass);

