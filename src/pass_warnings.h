// The pass's warning rules: what in a placement file is told, when, on
// which line and column, and with which of the texts of warning_texts.h.
// The section loop calls them as it goes; they write no script.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "conversion.h"
#include "line_reader.h"
#include "pass_listener.h"
#include "records.h"
#include "section_markers.h"

// The reader's notes on a line's bytes: UTF-16 text, which begins a run
// of the records after it to the file's end; and lines that run together
// at a lone carriage return, told at the first such line and at each that
// records run into, once a line, unless only text that changes nothing is
// run onto a marker.
void tell_line_flags(conversion &pass, const placement_line &line);

// A NUL that hides what a section line of the kind given holds, told once
// a file (tell_record_not_converted tells each record it hides).
void tell_nul(conversion &pass, const placement_line &line, record_kind kind);

// Whether the line is the rest of a long line not yet told of.
inline bool long_line_untold(const conversion &pass, const placement_line &line)
{
    return (line.flags & LINE_CONTINUES) != 0 && pass.long_line_told != line.number;
}

// A blank piece of a section line: a long line that so far holds spaces
// only changes nothing where the rest is a record as it stands.
inline void note_spaces_only(conversion &pass, const placement_line &line)
{
    const bool first = (line.flags & LINE_CONTINUES) == 0;
    if (!line.ends_line && (line.flags & LINE_NUL) == 0 && (first || pass.spaces_before == line.number))
        pass.spaces_before = line.number;
}

// Whether a record on the piece comes after spaces only in its long line,
// which then reads as its author meant: the pieces after it are told.
inline bool after_spaces_only(conversion &pass, const placement_line &line)
{
    const bool after = pass.spaces_before == line.number;
    pass.spaces_before = 0;
    return after;
}

// The rest of a long line that is a marker or another line beginning with
// "$", told once for the line.
void tell_long_marker_line(conversion &pass, const placement_line &line, section_end_kind kind);

// The rest of a long line that gave a record line, told once for the line.
void tell_long_record_line(conversion &pass, const placement_line &line, const script_number &x,
                           const script_number &y);

// A line that would be a marker but for letter case, spelling or what
// stands before it, read outside sections: told with the records it would
// have opened, once they are counted in the run it begins, or, for the
// end marker, at once. Returns whether it is one.
bool tell_near_marker_outside(conversion &pass, const placement_line &line);

// A section line that does not begin with "$" and hides a marker behind a
// UTF-8 byte order mark, or would be one but for letter case, spelling or
// what stands before it: the records the section converts from it on, its
// own included, are counted, and told with it when the section ends.
// Returns whether it is one.
bool begin_run_in_section(conversion &pass, const placement_line &line, side_kind side);

// A record the section converts, for the run begun in it.
inline void count_converted(conversion &pass, unsigned long line_no)
{
    lost_records &run = pass.in_section.records;
    if (run.count++ == 0)
        run.first = line_no;
    run.last = line_no;
}

// A section line ignored for a "*" after its first character, leading
// spaces passed over, that would otherwise be a record.
void tell_starred_record(conversion &pass, const placement_line &line);

// The line that ends a section, looked at as its author reads it: its
// rest, read after the section, may go on with a record run onto it at a
// lone carriage return.
void look_at_section_end(conversion &pass, const placement_line &line);

// A record of fewer than three fields.
void tell_short_record(conversion &pass, const placement_line &line, std::string_view reference);

// A section line that gave no script line: told, when nothing was told
// or placed on its line and it reads as a record to its author (its
// pieces so far, pass.look), with the most likely cause.
void tell_record_not_converted(conversion &pass, const placement_line &line, std::string_view reference);

// A record that the usual read did not take, before it is placed: a
// reference that is a number, a control byte that joins a field to the
// next, and its coordinates, in one warning. Each is told; returned are
// their texts, for the listener. Counts the coordinates whose fraction
// was cut off.
std::string tell_record_warnings(conversion &pass, const placement_line &line, const record &r);

// The run outside sections that the start of the file begins: its
// records stand before any side marker.
void begin_run_at_file_start(conversion &pass);

// The run that the line ending a section of the side given begins: a side
// marker that opens nothing, or a line beginning with "$" that is no
// marker. None for a marker that opens the next section or ends the pass.
void begin_run_after_section(conversion &pass, side_kind side, const section_end &last);

// The run that a UTF-8 byte order mark begins, outside sections, when it
// hides the marker the line begins with (after any spaces). Returns
// whether the line begins with such a mark, marker or not.
bool begin_run_at_hidden_marker(conversion &pass, const placement_line &line, const section_end &first);

// A line the pass reads outside sections, for the run: counted when it
// reads as a record; a line beginning with "$" ends the run where it ends
// there (run_end), and one that is no marker begins the next.
void pass_over(conversion &pass, const placement_line &line);

// Tells the run's records, if it has any to tell, and closes it.
void close_run(conversion &pass, record_run &run);

// What is told once the pass is done with the lines, where it stood when
// they ended given, and the end marker's line when it ended there: every
// record after the end marker, and every one after a Ctrl-Z that ended
// the input, none of which is converted; a file that ends without its end
// marker (naming a line that nearly is one), and a file that places
// nothing, with what most likely caused it.
void tell_pass_end(conversion &pass, pass_place at, const section_end &end_marker);
