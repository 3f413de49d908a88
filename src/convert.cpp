// The section loop: sections opened and ended by their markers, each
// section's lines converted, the run of usual records by the kernel where
// the listener lets it, and what the pass sees told as it goes.
#include "convert.h"

#include <algorithm>
#include <string>

#include "byte_scan.h"
#include "classify_chunks.h"
#include "kernels.h"
#include "records.h"
#include "usual_records.h"
#include "warning_texts.h"

namespace {

// What the pass saw besides the reader's line flags, for the warning that
// nothing was placed.
enum seen_flag : unsigned {
    SEEN_NEAR_MARKER = 1u << 8,
    SEEN_SECTION = 1u << 9,
    SEEN_END_BEFORE_SECTION = 1u << 10,  // a line beginning with "$END" before any section
};

// The kinds of line that end a section.
enum class section_end_kind { top_marker, bottom_marker, end_marker, other, end_of_input };

struct section_end {
    section_end_kind kind;
    unsigned long line_no;    // 0 at the end of the input
    std::string_view text;    // the line, while no other is read
    std::size_t column = 1;   // where the line's text begins in its whole line
};

section_end_kind marker_kind(std::string_view text)
{
    if (text.starts_with(MARK_TOP))
        return section_end_kind::top_marker;
    if (text.starts_with(MARK_BOTTOM))
        return section_end_kind::bottom_marker;
    if (text.starts_with(MARK_END))
        return section_end_kind::end_marker;
    return section_end_kind::other;
}

std::string_view marker_text(section_end_kind kind)
{
    return kind == section_end_kind::top_marker ? MARK_TOP : kind == section_end_kind::bottom_marker ? MARK_BOTTOM
                                                                                                    : MARK_END;
}

// Whether a section line begins with "$". Its first byte is there to look
// at even when the text is empty, and is then no "$".
[[gnu::always_inline]] inline bool ends_section(const placement_line &line)
{
    return line.text.data()[0] == SECTION_END;
}

// The 1-based column of a part of the line's text, in the whole line.
std::size_t column_of(const placement_line &line, std::string_view part)
{
    return line.offset + static_cast<std::size_t>(part.data() - line.text.data()) + 1;
}

void warn(conversion &pass, warning_kind kind, unsigned long line_no, std::size_t column, std::string_view text)
{
    pass.listener.warning_found({kind, line_no, text, column});
}

// The reader's notes on a line's bytes that are told as soon as seen, each
// once a file: UTF-16 text, and lines that run together at a lone carriage
// return, which UTF-16 text has at every line end and which its own
// warning then covers.
void tell_line_flags(conversion &pass, const placement_line &line)
{
    const unsigned fresh = line.flags & ~pass.seen;
    if (fresh & LINE_UTF16)
        warn(pass, warning_kind::utf16, line.number, 1, warning_text(warning_kind::utf16));
    if ((fresh & LINE_LONE_CR) && ((pass.seen | line.flags) & LINE_UTF16) == 0)
        warn(pass, warning_kind::lone_carriage_return, line.number, line.offset + line.lone_cr_at + 1,
             warning_text(warning_kind::lone_carriage_return));
    pass.seen |= line.flags & (LINE_UTF16 | LINE_LONE_CR);
}

// A NUL that hides what a section line holds, told once a file but not in
// UTF-16 text: a "*" after it that would have the line ignored, or, on a
// line that gives no record, anything after it. One after Y hides nothing.
void tell_nul(conversion &pass, const placement_line &line, record_kind kind)
{
    if ((line.flags & LINE_NUL) == 0 || (pass.seen & (LINE_NUL | LINE_UTF16)) != 0)
        return;
    const std::string_view rest = line.after_nul;
    const bool star = rest.find(STARRED) != std::string_view::npos;
    const bool more = rest.find_first_not_of(std::string_view(" \0", 2)) != std::string_view::npos;
    const bool hides = kind == record_kind::placed ? star
                       : kind == record_kind::blank || kind == record_kind::too_few_fields ? more && !star
                                                                                            : false;
    if (!hides)
        return;
    pass.seen |= LINE_NUL;
    warn(pass, warning_kind::nul_byte, line.number, line.offset + line.text.size() + 1,
         warning_text(warning_kind::nul_byte));
}

// Whether the line is the rest of a long line not yet told of.
bool long_line_untold(const conversion &pass, const placement_line &line)
{
    return (line.flags & LINE_CONTINUES) != 0 && pass.long_line_told != line.number;
}

// The rest of a long line that changes the script, told once for the line
// with what it became.
void tell_long_line(conversion &pass, const placement_line &line, std::string_view became)
{
    pass.long_line_told = line.number;
    warn(pass, warning_kind::long_line, line.number, line.offset + 1, long_line_warning(became));
}

void tell_long_marker_line(conversion &pass, const placement_line &line, section_end_kind kind)
{
    if (long_line_untold(pass, line))
        tell_long_line(pass, line,
                       kind == section_end_kind::other ? std::string("ends the section")
                                                       : "is the marker " + quoted(marker_text(kind)));
}

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return a.size() == b.size();
}

// A line that would be a marker but for letter case or leading spaces or
// tabs. Returns whether it was told.
bool tell_near_marker(conversion &pass, const placement_line &line)
{
    const std::string_view text = line.text;
    const std::size_t lead = std::min(text.find_first_not_of(" \t"), text.size());
    for (std::string_view marker : {MARK_BOTTOM, MARK_TOP, MARK_END}) {
        const std::string_view start = text.substr(lead, marker.size());
        if (!equal_ignoring_case(start, marker))
            continue;
        if (lead == 0 && start == marker)
            return false;
        pass.seen |= SEEN_NEAR_MARKER;
        warn(pass, warning_kind::near_marker, line.number, line.offset + lead + 1,
             near_marker_warning(text.substr(0, lead + marker.size())));
        return true;
    }
    return false;
}

// A section line ignored for a "*" after its first character, leading
// spaces passed over, that would otherwise be a record.
void tell_starred_record(conversion &pass, const placement_line &line)
{
    const std::size_t first = line.text.find_first_not_of(FIELD_SEPARATOR);
    if (first == std::string_view::npos || line.text[first] == STARRED || (line.flags & LINE_CONTINUES) != 0 ||
        !would_be_record(line))
        return;
    warn(pass, warning_kind::starred_record, line.number, column_of(line, line.text.substr(line.text.find(STARRED))),
         warning_text(warning_kind::starred_record));
}

// Where a control byte stands between two other bytes of the field, or
// npos.
std::size_t control_inside(std::string_view field)
{
    const auto first = std::find_if_not(field.begin(), field.end(), is_control_byte);
    const auto last = std::find_if_not(field.rbegin(), field.rend(), is_control_byte).base();
    const auto control = first < last ? std::find_if(first, last, is_control_byte) : last;
    return control == last ? std::string_view::npos : static_cast<std::size_t>(control - field.begin());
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

// The rest of a long line that gave a record line, told with the line.
void tell_long_record_line(conversion &pass, const placement_line &line, const script_number &x,
                           const script_number &y)
{
    auto text = [](const script_number &n) { return std::string(n.negative ? "-" : "").append(n.digits); };
    tell_long_line(pass, line,
                   "gives the record line " + quoted(std::string(RECORD_PREFIX) + text(x) + " " + text(y)));
}

// The usual record's line, its X and Y taken from its script text.
void place_usual_record(conversion &pass, const placement_line &line, const record &r, side_kind side)
{
    const bool x_negative = r.x_negative != (side == SIDE_BOTTOM);
    put_usual_record(pass.writer, x_negative, r.script_text, r.script_text_size);
    ++pass.placed;
    const std::string_view text(r.script_text, r.script_text_size);
    const std::size_t y = r.script_y;
    const bool y_negative = text[y] == '-';
    const script_number x_number = {x_negative, text.substr(0, y - 1), script_value(r.x.value, side == SIDE_BOTTOM)},
                        y_number = {y_negative, text.substr(y + y_negative), script_value(r.y.value, false)};
    if (long_line_untold(pass, line))
        tell_long_record_line(pass, line, x_number, y_number);
    pass.listener.record_placed({side, r.reference, x_number, y_number, line.number, {}});
}

// Any other record's line, after the warnings about it: a reference that
// is a number, a control byte that joins a field to the next, and its
// coordinates, in one warning.
void place_record(conversion &pass, const placement_line &line, record r, side_kind side)
{
    std::string notes;
    auto note = [&](warning_kind kind, std::size_t column, const std::string &text) {
        warn(pass, kind, line.number, column, text);
        notes.append(notes.empty() ? "" : "; ").append(text);
    };
    coordinate_note x{"X", r.x_field, r.x}, y{"Y", r.y_field, r.y};
    if (is_number(r.reference))
        note(warning_kind::number_reference, column_of(line, r.reference), number_reference_warning(r.reference));
    // A control byte inside the reference or X joins it to the next field;
    // one before a reference keeps it from being left out. X's number then
    // ends at it, which that warning tells.
    std::size_t in_reference = control_inside(r.reference);
    if (in_reference == std::string_view::npos && !r.reference.empty() && is_control_byte(r.reference[0])) {
        const std::size_t start = std::min(r.reference.size(), static_cast<std::size_t>(
            std::find_if_not(r.reference.begin(), r.reference.end(), is_control_byte) - r.reference.begin()));
        if (r.reference.substr(start).starts_with(LEFT_OUT_REF))
            in_reference = 0;
    }
    const std::size_t in_x = control_inside(r.x_field);
    if (in_reference != std::string_view::npos || in_x != std::string_view::npos) {
        const std::string_view field = in_reference != std::string_view::npos ? r.reference : r.x_field;
        const std::size_t at = in_reference != std::string_view::npos ? in_reference : in_x;
        note(warning_kind::control_in_field, column_of(line, field.substr(at)),
             control_in_field_warning(field, field[at] == '\t'));
        if (in_x != std::string_view::npos)
            x.read.change = coordinate_change::none;
    }
    // Y's number is cut when the long line's cut falls inside it.
    y.cut = (line.flags & (LINE_CUT | LINE_NUL)) == LINE_CUT &&
            r.y_field.data() + r.y_field.size() == line.text.data() + line.text.size();
    if (const std::string text = coordinates_warning(x, y); !text.empty()) {
        const coordinate_note &first = is_changed(x) ? x : y;
        note(note_kind(first), column_of(line, first.field), text);
    }
    for (const coordinate_note *n : {&x, &y})
        pass.fractions += n->read.change == coordinate_change::ends_early && n->read.fraction;
    r.x.text.negative ^= side == SIDE_BOTTOM;
    put_record(pass.writer, r.x.text, r.y.text);
    ++pass.placed;
    char x_chars[16], y_chars[16];
    const script_number x_number = script_number_of(r.x.text, script_value(r.x.value, side == SIDE_BOTTOM), x_chars),
                        y_number = script_number_of(r.y.text, script_value(r.y.value, false), y_chars);
    if (long_line_untold(pass, line))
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
    if (ends_section(line)) {
        const section_end_kind kind = marker_kind(line.text);
        if (kind == section_end_kind::other)
            tell_near_marker(pass, line);
        tell_long_marker_line(pass, line, kind);
        return true;
    }
    if (is_ignored_line(line.stars)) {
        tell_starred_record(pass, line);
        return false;
    }
    const bool near_marker =
        (line.text.starts_with(' ') || line.text.starts_with('\t')) && tell_near_marker(pass, line);
    const record r = read_record(line);
    tell_nul(pass, line, r.kind);
    switch (r.kind) {
    case record_kind::placed:
        if (r.script_text)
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
        if (!near_marker)
            warn(pass, warning_kind::short_record, line.number, column_of(line, r.reference),
                 short_record_warning(line.text));
        pass.listener.record_gave_no_line({side, r.reference, line.number});
        break;
    case record_kind::blank:
        break;
    }
    return false;
}

// What most likely kept a file from placing anything.
no_records_cause cause_of_no_records(unsigned seen)
{
    if (seen & LINE_UTF16)
        return no_records_cause::utf16;
    if (seen & LINE_LONE_CR)
        return no_records_cause::lone_carriage_return;
    if (seen & LINE_NUL)
        return no_records_cause::nul_byte;
    if (seen & SEEN_NEAR_MARKER)
        return no_records_cause::near_marker;
    if ((seen & LINE_BOM_UTF8) && !(seen & SEEN_SECTION))
        return no_records_cause::byte_order_mark;
    if (seen & SEEN_END_BEFORE_SECTION)
        return no_records_cause::end_before_section;
    if (!(seen & SEEN_SECTION))
        return no_records_cause::no_section;
    return no_records_cause::no_record;
}

// Records that the pass passes over, lost to the line that began the run:
// counted up to the next line beginning with "$", or, after a section's
// end that is no marker, up to the next marker.
struct lost_run {
    warning_kind kind = warning_kind::top_not_opened;
    unsigned long line_no = 0;  // 0: no run
    std::size_t column = 1;
    std::string subject;
    bool to_any_dollar = true;
    lost_records lost = {};
};

void close_run(conversion &pass, lost_run &run)
{
    if (run.line_no == 0)
        return;
    if (run.kind != warning_kind::section_end_no_marker || run.lost.count != 0)
        warn(pass, run.kind, run.line_no, run.column,
             lost_records_warning(run.kind, run.subject, run.line_no, run.lost));
    run.line_no = 0;
}

void open_run(conversion &pass, lost_run &run, warning_kind kind, const section_end &begun, std::string_view subject,
              bool to_any_dollar)
{
    close_run(pass, run);
    run = {kind, begun.line_no, begun.column, std::string(subject), to_any_dollar, {}};
}

void count_lost(lost_records &lost, unsigned long line_no)
{
    if (lost.count++ == 0)
        lost.first = line_no;
    lost.last = line_no;
}

// A line the pass reads outside sections, for the run.
void pass_over(conversion &pass, lost_run &run, const placement_line &line)
{
    if (run.line_no == 0)
        return;
    if (ends_section(line)) {
        if (run.to_any_dollar || marker_kind(line.text) != section_end_kind::other)
            close_run(pass, run);
        return;
    }
    if (gives_script_line(line))
        count_lost(run.lost, line.number);
}

// Where the pass stood when the input ended: in a section of a side, or
// outside any.
enum class open_at_end { none, top, bottom };

// The bytes after the Ctrl-Z that ended the input: the records they hold,
// as the pass would have converted them had it gone on (from the section
// open at the Ctrl-Z, sections opened and ended by the same markers), are
// told as not converted. Returns whether they hold an end marker, up to
// which they are counted.
bool tell_after_ctrl_z(conversion &pass, open_at_end open)
{
    line_reader &in = pass.reader;
    if (!read_past_ctrl_z(in))
        return false;
    lost_records lost;
    bool end_marker = false;
    placement_line line;
    while (!end_marker && read_line(in, line)) {
        if (!ends_section(line)) {
            if (open != open_at_end::none && gives_script_line(line))
                count_lost(lost, line.number);
            continue;
        }
        // The line that ends a section is examined only for the markers
        // after its side's, as the pass examines it.
        const section_end_kind kind = marker_kind(line.text);
        end_marker = kind == section_end_kind::end_marker;
        if (kind == section_end_kind::bottom_marker && open != open_at_end::bottom)
            open = open_at_end::bottom;
        else if (kind == section_end_kind::top_marker && open == open_at_end::none)
            open = open_at_end::top;
        else
            open = open_at_end::none;
    }
    if (lost.count != 0)
        warn(pass, warning_kind::after_ctrl_z, in.ctrl_z_line, in.ctrl_z_column,
             lost_records_warning(warning_kind::after_ctrl_z, {}, 0, lost));
    return end_marker;
}

// Converts one section's records on the given side, up to a line beginning
// with "$" or the end of the input, and says which of them it was.
section_end convert_section(conversion &pass, side_kind side)
{
    line_reader &reader = pass.reader;
    script_writer &writer = pass.writer;
    put_text(writer, SECTION_START);
    if (pass.listener.wants_every_record()) {
        placement_line line;
        while (read_line(reader, line))
            if (convert_line(pass, line, side))
                return {marker_kind(line.text), line.number, line.text, line.offset + 1};
        return {section_end_kind::end_of_input, 0, {}};
    }
    const pass_kernels &kernels = *reader.kernels;
    for (;;) {
        const script_room room = reserve_room(writer);
        if (stretch_view view; view_stretch(reader, view)) {
            // The usual records of a run of common lines go straight to
            // the block; the run stops where the block's room could run
            // out, as a usual record's script line is at most twice as long
            // as its own line, and at any other line, which is read below.
            const std::size_t run_end = std::min(STRETCH_BYTES, view.at + (room.size - RECORD_ROOM) / 2 + 1);
            usual_record_run run = {view.at, 0, 0, room.to};
            kernels.convert_usual_records(view, run, run_end, side == SIDE_BOTTOM);
            read_up_to(reader, run.at, run.lines);
            commit_room(writer, run.to);
            pass.placed += run.placed;
            pass.left_out += run.lines - run.placed;
            if (run.at >= run_end)
                continue;
        }
        placement_line other;
        if (!read_line(reader, other))
            return {section_end_kind::end_of_input, 0, {}};
        if (convert_line(pass, other, side))
            return {marker_kind(other.text), other.number, other.text, other.offset + 1};
    }
}

}  // namespace

void convert_placement(conversion &pass)
{
    // A side marker opens its section, and the line that ends the section
    // is examined only for the markers tested after that side's: the
    // bottom and end markers after a top section, the end marker after a
    // bottom one. A side marker there that is not examined opens nothing,
    // and the records after it are passed over, as are those after a line
    // beginning with "$" that is no marker.
    lost_run run;
    open_at_end open = open_at_end::none;
    auto open_section = [&](side_kind side, unsigned long line_no) {
        pass.seen |= SEEN_SECTION;
        pass.listener.section_opened({side, line_no});
        put_text(pass.writer, SIDE_PREAMBLE[side]);
        const section_end last = convert_section(pass, side);
        if (last.kind == section_end_kind::end_of_input)
            open = side == SIDE_TOP ? open_at_end::top : open_at_end::bottom;
        if (last.kind == section_end_kind::top_marker)
            open_run(pass, run, warning_kind::top_not_opened, last, MARK_TOP, true);
        else if (last.kind == section_end_kind::bottom_marker && side == SIDE_BOTTOM)
            open_run(pass, run, warning_kind::bottom_not_opened, last, MARK_BOTTOM, true);
        else if (last.kind == section_end_kind::other)
            open_run(pass, run, warning_kind::section_end_no_marker, last,
                     last.text.substr(0, last.text.find(FIELD_SEPARATOR)), false);
        return last;
    };

    put_text(pass.writer, SCRIPT_HEADER);
    bool end_marker = false;
    placement_line line;
    while (read_line(pass.reader, line)) {
        if (line.flags != 0)
            tell_line_flags(pass, line);
        pass_over(pass, run, line);
        section_end end = {marker_kind(line.text), line.number, line.text, line.offset + 1};
        if (end.kind != section_end_kind::other) {
            tell_long_marker_line(pass, line, end.kind);
        } else if ((line.flags & LINE_BOM_UTF8) == 0) {
            tell_near_marker(pass, line);
        } else if (const section_end_kind hidden = marker_kind(line.text.substr(BOM_UTF8.size()));
                   hidden != section_end_kind::other) {
            // The byte order mark hides the marker it stands before.
            pass.seen |= LINE_BOM_UTF8;
            open_run(pass, run, warning_kind::utf8_byte_order_mark, end, marker_text(hidden), true);
        }
        if (end.kind == section_end_kind::top_marker)
            end = open_section(SIDE_TOP, end.line_no);
        if (end.kind == section_end_kind::bottom_marker)
            end = open_section(SIDE_BOTTOM, end.line_no);
        if (end.kind == section_end_kind::end_marker && (pass.seen & SEEN_SECTION) == 0)
            pass.seen |= SEEN_END_BEFORE_SECTION;
        if (end.kind == section_end_kind::end_marker || end.kind == section_end_kind::end_of_input) {
            end_marker = end.kind == section_end_kind::end_marker;
            break;
        }
    }
    put_text(pass.writer, SCRIPT_FOOTER);
    close_run(pass, run);
    const line_reader &in = pass.reader;
    const bool end_after_ctrl_z = !end_marker && tell_after_ctrl_z(pass, open);
    // Lines run together at lone carriage returns may hold the end marker
    // unseen, which their own warning tells.
    if (!end_marker && !end_after_ctrl_z && (pass.seen & SEEN_SECTION) != 0 && (pass.seen & LINE_LONE_CR) == 0 &&
        in.read_error == 0)
        warn(pass, warning_kind::no_end_marker,
             in.ctrl_z_line != 0 ? in.ctrl_z_line : in.cursor.lines_ended + in.last_unended, 0,
             warning_text(warning_kind::no_end_marker));
    // A file whose records are all left out for their references places
    // nothing as it says; a failed read is told otherwise.
    if (pass.placed == 0 && pass.left_out == 0 && in.read_error == 0)
        warn(pass, warning_kind::no_records, 0, 0, no_records_warning(cause_of_no_records(pass.seen)));
    pass.listener.pass_ended({pass.placed, pass.fractions});
}
