// The section loop: sections opened and ended by their markers, each
// section's lines converted, the run of usual records by the kernel where
// the listener lets it, and what the pass sees told as it goes, by the
// warning rules of pass_warnings.h.
#include "convert.h"

#include <algorithm>
#include <string>

#include "byte_scan.h"
#include "classify_chunks.h"
#include "kernels.h"
#include "pass_warnings.h"
#include "records.h"
#include "section_markers.h"
#include "usual_records.h"

namespace {

section_end end_at(const conversion &pass, const placement_line &line)
{
    return {marker_kind(line.text), line.number, line.text, pass.reader.column_in_line(line, 0)};
}

// A coordinate's value as the script writes it, negated or not.
double script_value(coordinate_value value, bool negated)
{
    const double v = value;
    return negated ? -v : v;
}

// A number as the script writes it, its digits stored in chars.
script_number script_number_of(const number_text &text, double value, char (&chars)[16])
{
    store_word(chars, text.low);
    store_word(chars + 8, text.high);
    return {text.negative, std::string_view(chars, text.digits), value};
}

// The usual record's line, its X and Y taken from its script text.
void place_usual_record(conversion &pass, const placement_line &line, const record &r, side_kind side)
{
    const bool x_negative = r.x_negative != (side == SIDE_BOTTOM);
    put_usual_record(pass.writer, x_negative, r.script_text, r.script_text_size);
    ++pass.placed;
    pass.last_placed_line = line.number;
    if (pass.in_section.state != run_state::closed)
        count_converted(pass, line.number);
    const std::string_view text(r.script_text, r.script_text_size);
    const std::size_t y = r.script_y;
    const bool y_negative = text[y] == '-';
    const script_number x_number = {x_negative, text.substr(0, y - 1), script_value(r.x.value, side == SIDE_BOTTOM)},
                        y_number = {y_negative, text.substr(y + y_negative), script_value(r.y.value, false)};
    if (long_line_untold(pass, line) && !after_spaces_only(pass, line))
        tell_long_record_line(pass, line, x_number, y_number);
    pass.listener.record_placed({side, r.reference, x_number, y_number, line.number, {}});
}

// Any other record's line, after the warnings about it, which the
// listener is told with it.
void place_record(conversion &pass, const placement_line &line, record r, side_kind side)
{
    const std::string notes = tell_record_warnings(pass, line, r);
    r.x.text.negative ^= side == SIDE_BOTTOM;
    put_record(pass.writer, r.x.text, r.y.text);
    ++pass.placed;
    pass.last_placed_line = line.number;
    if (pass.in_section.state != run_state::closed)
        count_converted(pass, line.number);
    char x_chars[16], y_chars[16];
    const script_number x_number = script_number_of(r.x.text, script_value(r.x.value, side == SIDE_BOTTOM), x_chars),
                        y_number = script_number_of(r.y.text, script_value(r.y.value, false), y_chars);
    if (long_line_untold(pass, line) && !after_spaces_only(pass, line))
        tell_long_record_line(pass, line, x_number, y_number);
    pass.listener.record_placed({side, r.reference, x_number, y_number, line.number, notes});
}

void tell_left_out(conversion &pass, const placement_line &line, record r, side_kind side)
{
    ++pass.left_out;
    r.x.text.negative ^= side == SIDE_BOTTOM;
    char x_chars[16], y_chars[16];
    pass.listener.record_left_out({side, r.reference, r.coordinates_read,
                                   script_number_of(r.x.text, script_value(r.x.value, side == SIDE_BOTTOM), x_chars),
                                   script_number_of(r.y.text, script_value(r.y.value, false), y_chars), line.number});
}

// A section line: true when it ends the section. Otherwise its record, if
// it gives one, goes to the script, X negated on the bottom side. A line
// gets one warning of a kind at most, and the rest of a long line is told
// only when it changes the script.
[[gnu::noinline]] bool convert_line(conversion &pass, const placement_line &line, side_kind side)
{
    if (line.flags != 0)
        tell_line_flags(pass, line);
    if (begins_with_section_end(line.text)) {
        tell_long_marker_line(pass, line, marker_kind(line.text));
        look_at_section_end(pass, line);
        return true;
    }
    if (is_ignored_line(line.stars)) {
        // A record may stand before the star, on a line of its own to the
        // eye after a lone carriage return.
        tell_starred_record(pass, line);
        tell_record_not_converted(pass, line, {});
        return false;
    }
    const record r = read_record(line);
    // A line that may hide a marker or nearly be one: what stands before
    // its first field, or a record that gives no script line.
    const bool no_line = r.kind == record_kind::too_few_fields || r.kind == record_kind::blank;
    const bool marker_line = (no_line || line.text.starts_with(' ') || line.text.starts_with('\t') ||
                              line.text.starts_with(BOM_UTF8[0])) &&
                             begin_run_in_section(pass, line, side);
    if (line.flags != 0)
        tell_nul(pass, line, r.kind);
    switch (r.kind) {
    case record_kind::placed:
        // A NUL may cut Y, which the other way tells.
        if (r.script_text && (line.flags & LINE_NUL) == 0)
            place_usual_record(pass, line, r, side);
        else
            place_record(pass, line, r, side);
        break;
    case record_kind::left_out:
        tell_left_out(pass, line, r, side);
        break;
    case record_kind::too_few_fields:
        if ((line.flags & LINE_CONTINUES) != 0)
            break;
        if (!marker_line)
            tell_short_record(pass, line, r.reference);
        pass.listener.record_gave_no_line({side, r.reference, line.number});
        break;
    case record_kind::blank:
        note_spaces_only(pass, line);
        break;
    }
    if (no_line && !marker_line)
        tell_record_not_converted(pass, line, r.reference);
    return false;
}

// The rest of a section converted a line at a time, up to a line
// beginning with "$" or the end of the input, which it says.
section_end convert_every_line(conversion &pass, side_kind side)
{
    placement_line line;
    while (pass.reader.read_line(line))
        if (convert_line(pass, line, side))
            return end_at(pass, line);
    return {section_end_kind::end_of_input, 0, {}};
}

// Converts the usual records of the run of common lines where reading goes
// on straight into the script's block, and moves the reader past them.
// Returns true when the run stopped only at the stretch's end or for the
// block's room, so that another run may follow at once; false when it
// stopped at a line that is no usual record, or there was no stretch to
// read from: that line is read one at a time.
bool convert_usual_run(conversion &pass, side_kind side)
{
    line_reader &reader = pass.reader;
    script_writer &writer = pass.writer;
    const script_room room = reserve_room(writer);
    stretch_view view;
    if (!reader.view_stretch(view))
        return false;
    // The bound that keeps the run inside the room reserved: a usual
    // record's script line is at most twice as long as its own line, so
    // the lines that start before the last one, which starts at most
    // (room.size - RECORD_ROOM) / 2 bytes on, take at most room.size -
    // RECORD_ROOM bytes of it, and the last one at most RECORD_ROOM.
    const std::size_t run_end = std::min(STRETCH_BYTES, view.at + (room.size - RECORD_ROOM) / 2 + 1);
    usual_record_run run = {view.at, 0, 0, room.to};
    reader.kernels().convert_usual_records(view, run, run_end, side == SIDE_BOTTOM);
    reader.read_up_to(run.at, run.lines);
    commit_room(writer, run.to);
    pass.placed += run.placed;
    pass.left_out += run.lines - run.placed;
    return run.at >= run_end;
}

// Converts one section's records on the given side, up to a line beginning
// with "$" or the end of the input, and says which of them it was.
section_end convert_section(conversion &pass, side_kind side)
{
    line_reader &reader = pass.reader;
    put_text(pass.writer, SECTION_START);
    if (pass.listener.wants_every_record())
        return convert_every_line(pass, side);
    for (;;) {
        if (convert_usual_run(pass, side))
            continue;
        placement_line other;
        if (!reader.read_line(other))
            return {section_end_kind::end_of_input, 0, {}};
        if (convert_line(pass, other, side))
            return end_at(pass, other);
        // The records after a hidden or near marker are counted one by one.
        if (pass.in_section.state != run_state::closed)
            return convert_every_line(pass, side);
    }
}

// Opens the section of the side given on its marker's line, converts it,
// and begins the run of records its last line loses, if any.
section_end open_section(conversion &pass, side_kind side, unsigned long line_no)
{
    pass.seen.section = true;
    pass.listener.section_opened({side, line_no});
    put_text(pass.writer, SIDE_PREAMBLE[side]);
    const section_end last = convert_section(pass, side);
    close_run(pass, pass.in_section);
    begin_run_after_section(pass, side, last);
    return last;
}

}  // namespace

void convert_placement(conversion &pass)
{
    // Each line the pass reads outside sections may open one, and the line
    // that ends a section may open the next (place_after); the records
    // outside sections are counted in the run that the nearest line that
    // explains them began.
    begin_run_at_file_start(pass);
    pass_place at = pass_place::outside;
    section_end end_marker = {section_end_kind::end_of_input, 0, {}};
    put_text(pass.writer, SCRIPT_HEADER);
    placement_line line;
    while (at != pass_place::ended && pass.reader.read_line(line)) {
        if (line.flags != 0)
            tell_line_flags(pass, line);
        pass_over(pass, line);
        section_end end = end_at(pass, line);
        if (end.kind != section_end_kind::other)
            tell_long_marker_line(pass, line, end.kind);
        else if (!begin_run_at_hidden_marker(pass, line, end))
            tell_near_marker_outside(pass, line);
        at = place_after(pass_place::outside, end.kind);
        while (in_section(at)) {
            end = open_section(pass, side_of(at), end.line_no);
            at = place_after(at, end.kind);
            if (end.kind == section_end_kind::end_of_input)
                break;
        }
        if (at == pass_place::ended)
            end_marker = end;
        if (end.kind == section_end_kind::end_of_input)
            break;
    }
    put_text(pass.writer, SCRIPT_FOOTER);
    close_run(pass, pass.outside);
    tell_pass_end(pass, at, end_marker);
    pass.listener.pass_ended({pass.placed, pass.fractions});
}
