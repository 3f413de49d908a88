// One conversion's state: what the section loop and the warning rules
// share of a pass over a placement file, below both of them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "formats.h"
#include "line_reader.h"
#include "pass_listener.h"
#include "records.h"
#include "script_writer.h"
#include "warning_texts.h"

// The first run of records that the pass told as not converted, for the
// cause it names when nothing was placed.
struct first_loss {
    bool told = false;
    warning_kind kind = warning_kind::outside_sections;
    unsigned long line_no = 0;
    std::string subject = {};
    bool after_section = false;  // a section was opened before it
};

// What the pass saw of the file as a whole, for the warnings told once a
// file and for the cause it names when nothing was placed.
struct seen_in_file {
    bool utf16 = false;                 // the file is UTF-16 text
    bool lone_carriage_return = false;  // lines ran together at a carriage return without a line feed
    bool nul_told = false;              // a NUL that hides what its line holds was told
    bool section = false;               // a section was opened
    first_loss lost = {};
    // The last line that is an end marker but for letter case, spelling or
    // what stands before it, and its text up to the marker's end.
    bool near_end_marker = false;
    unsigned long near_end_line = 0;
    std::string near_end_shown = {};
};

// Every line of the file that reads as a part's record (record_look) ends
// in a script line, or is told: at its line, or counted in a run of
// records told with the nearest line that explains what became of them.
// A run is closed, or counts records not converted (outside sections, from
// the line that left the pass there), or records converted on a side
// their author did not mean (in a section, past a line that hides a
// marker or nearly is one, up to the section's end).
enum class run_state { closed, not_converted, converted };

// Where a run of records not converted ends: at the next line beginning
// with "$", at the next marker, or at the file's end.
enum class run_end { any_dollar, marker, file_end };

struct record_run {
    run_state state = run_state::closed;
    warning_kind kind = warning_kind::outside_sections;
    unsigned long line_no = 0;  // the line that explains the run; none for outside_sections
    std::size_t column = 1;
    std::string subject = {};   // what the warning names: a marker, a field, a near marker's line
    // A near marker's flaw, the marker it nearly is and the byte that hides it.
    marker_flaw flaw = marker_flaw::case_or_place;
    std::string_view marker = {}, hidden = {};
    run_end ends = run_end::any_dollar;
    bool ended_section = false;  // the line that explains the run ended a section
    lost_records records = {};
    side_kind side = SIDE_TOP;  // converted: the side the records went to; else the side of the section ended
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
    unsigned long spaces_before = 0;    // the last long line whose pieces so far held spaces only
    unsigned long last_placed_line = 0; // of the records placed one by one, the last one's line
    unsigned long last_told_line = 0;   // the line of the last warning told
    // The last line told to run lines together at a lone carriage return,
    // and the column told: what it garbles after there is not told again.
    unsigned long lone_cr_line = 0;
    std::size_t lone_cr_column = 0;
    record_run outside = {};            // records not converted, outside sections
    record_run in_section = {};         // records converted past a hidden or near marker in the section
    record_look look = {};              // the line read one by one, as its author reads it
};
