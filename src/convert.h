// The section loop: the conversion pass, one forward walk over a placement
// file that writes its command script and tells its listener what it sees.
#pragma once

#include <cstddef>
#include <string>

#include "formats.h"
#include "line_reader.h"
#include "pass_listener.h"
#include "script_writer.h"

// What the pass saw of the file as a whole, for the warnings told once a
// file and for the cause it names when nothing was placed.
struct seen_in_file {
    bool utf16 = false;                 // the file is UTF-16 text
    bool lone_carriage_return = false;  // lines ran together at a carriage return without a line feed
    bool nul_told = false;              // a NUL that hides what its line holds was told
    bool near_marker = false;           // a line that would be a marker but for case or leading spaces
    bool marker_hidden = false;         // a UTF-8 byte order mark hid the marker of the first line
    bool section = false;               // a section was opened
    bool end_before_section = false;    // a line beginning with "$END" came before any section
    bool records_after_unopened = false;  // records followed a side marker that opened nothing
};

// Records that the pass passes over, lost to the line that began the run:
// counted up to the next line beginning with "$", or, after a section's
// end that is no marker, up to the next marker. In a section, the records
// it converts on its side past a line that hides a marker or nearly is
// one, up to the section's end.
struct lost_run {
    warning_kind kind = warning_kind::top_not_opened;
    unsigned long line_no = 0;  // 0: no run
    std::size_t column = 1;
    std::string subject;
    bool to_any_dollar = true;
    lost_records lost = {};
    side_kind ended_side = SIDE_TOP;  // a side marker that opens nothing: the side of the section it ended
};

struct conversion {
    line_reader &reader;
    script_writer &writer;
    pass_listener &listener;

    unsigned long placed = 0;           // record lines written
    unsigned long left_out = 0;         // records left out for their references
    unsigned long fractions = 0;        // coordinates placed whose fraction was cut off
    seen_in_file seen = {};
    unsigned long long_line_told = 0;   // the last line warned about as long
    unsigned long last_placed_line = 0; // of the records placed one by one, the last one's line
    lost_run in_section = {};           // records converted past a hidden or near marker in the section
};

// The whole conversion: writes the header, a preamble and the converted
// records for each side section it opens, and the footer.
void convert_placement(conversion &pass);

