// The pass's warning rules: each looks at what the pass read and tells
// the listener what may have changed the script from what the file's
// author meant.
#include "pass_warnings.h"

#include <algorithm>
#include <string>
#include <vector>

#include "classify_chunks.h"
#include "invisible_characters.h"
#include "warning_texts.h"

// A cut field is quoted whole, or cut with "..." as any long field.
static_assert(CUT_FIELD_REST_MAX > QUOTE_MAX);

namespace {

void warn(conversion &pass, warning_kind kind, unsigned long line_no, std::size_t column, std::string_view text)
{
    pass.listener.warning_found({kind, line_no, text, column});
}

// The 1-based column of a part of the line's text, in the whole line.
std::size_t column_of(const placement_line &line, std::string_view part)
{
    return line.offset + static_cast<std::size_t>(part.data() - line.text.data()) + 1;
}

void tell_long_line(conversion &pass, const placement_line &line, const std::string &text)
{
    pass.long_line_told = line.number;
    warn(pass, warning_kind::long_line, line.number, line.offset + 1, text);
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
// tabs: the line up to the marker's end, shown in its warning, which
// marker, and the spaces or tabs before it. shown is empty for any other
// line.
struct near_marker {
    std::string_view shown;
    section_end_kind kind = section_end_kind::other;
    std::size_t lead = 0;
};

near_marker near_marker_of(std::string_view text)
{
    const std::size_t lead = std::min(text.find_first_not_of(" \t"), text.size());
    for (std::string_view marker : {MARK_BOTTOM, MARK_TOP, MARK_END}) {
        const std::string_view start = text.substr(lead, marker.size());
        if (!equal_ignoring_case(start, marker))
            continue;
        if (lead == 0 && start == marker)
            return {};
        return {text.substr(0, lead + marker.size()), marker_kind(marker), lead};
    }
    return {};
}

// The marker that a UTF-8 byte order mark hides at the start of text,
// after the spaces and tabs that may stand before it, as near_marker_of
// takes them; other where there is none. lead is set to where the mark is.
section_end_kind marker_behind_bom(std::string_view text, std::size_t &lead)
{
    lead = std::min(text.find_first_not_of(" \t"), text.size());
    if (!text.substr(lead).starts_with(BOM_UTF8))
        return section_end_kind::other;
    return marker_kind(text.substr(lead + BOM_UTF8.size()));
}

// The bytes that may join a field to the next unseen at place at of the
// field: a control byte, or a character that shows as a space or as
// nothing (a no-break space in Latin-1 or UTF-8, a zero-width space, a
// byte order mark). Gives how many bytes it has, 0 for none, and its kind.
std::size_t joiner_at(std::string_view field, std::size_t at, joiner_kind &kind)
{
    if (is_control_byte(field[at])) {
        kind = field[at] == '\t' ? joiner_kind::tab : joiner_kind::control;
        return 1;
    }
    return invisible_character_at(field, at, &kind);
}

// The bytes that join a field to the next: where they stand, their kind,
// and the field.
struct joining_bytes {
    std::string_view field;
    std::size_t at = std::string_view::npos;  // npos: none
    joiner_kind kind = joiner_kind::control;
};

// The first joiner between two other bytes of the field, or, with
// before_left_out, the joiners before a reference that begins with
// LEFT_OUT_REF after them, which keep it from being left out.
joining_bytes joiner_in(std::string_view field, bool before_left_out)
{
    // The joiners from place at on, passed over: where they end.
    auto past_joiners = [&](std::size_t at) {
        joiner_kind kind;
        for (std::size_t n; at < field.size() && (n = joiner_at(field, at, kind)) != 0;)
            at += n;
        return at;
    };
    joiner_kind kind = joiner_kind::control;
    const std::size_t start = past_joiners(0);
    if (start != 0 && before_left_out && field.substr(start).starts_with(LEFT_OUT_REF)) {
        joiner_at(field, 0, kind);
        return {field, 0, kind};
    }
    for (std::size_t i = start; i < field.size(); ++i)
        if (joiner_at(field, i, kind) != 0)
            return past_joiners(i) < field.size() ? joining_bytes{field, i, kind} : joining_bytes{field};
    return {field};
}

// Bytes that join the reference or X to the next field: the reference's
// are told first, and whether any join X, whose number then ends there.
struct joining_control {
    joining_bytes bytes;
    bool joins_x;
};

joining_control control_joining_fields(const record &r)
{
    const joining_bytes in_x = joiner_in(r.x_field, false);
    const joining_bytes in_reference = joiner_in(r.reference, true);
    const bool joins_x = in_x.at != std::string_view::npos;
    return {in_reference.at != std::string_view::npos ? in_reference : in_x, joins_x};
}

// What most likely kept a file from placing anything.
no_records_cause cause_of_no_records(const seen_in_file &seen)
{
    if (seen.utf16)
        return no_records_cause::utf16;
    if (seen.lone_carriage_return)
        return no_records_cause::lone_carriage_return;
    if (seen.nul_told)
        return no_records_cause::nul_byte;
    if (seen.near_marker)
        return no_records_cause::near_marker;
    if (seen.marker_hidden && !seen.section)
        return no_records_cause::byte_order_mark;
    if (seen.records_after_unopened)
        return no_records_cause::records_after_unopened;
    if (seen.end_before_section)
        return no_records_cause::end_before_section;
    if (!seen.section)
        return no_records_cause::no_section;
    return no_records_cause::no_record;
}

void open_run(conversion &pass, lost_run &run, warning_kind kind, const section_end &begun, std::string_view subject,
              bool to_any_dollar, side_kind ended_side = SIDE_TOP)
{
    close_run(pass, run);
    run = {kind, begun.line_no, begun.column, std::string(subject), to_any_dollar, {}, ended_side};
}

void count_lost(lost_records &lost, unsigned long line_no)
{
    if (lost.count++ == 0)
        lost.first = line_no;
    lost.last = line_no;
}

// Whether a line begins with "$". Its first byte is there to look at even
// when the text is empty, and is then no "$".
bool begins_with_section_end(const placement_line &line)
{
    return line.text.data()[0] == SECTION_END;
}

// Counts the records in the lines left to read, as the pass would convert
// them from place at on, sections opened and ended by the same rule; an
// end marker ends the count when ends_at_end_marker, and else leaves the
// count outside sections, as a file joined after it begins. Returns where
// the lines left it.
pass_place count_records_left(line_reader &in, pass_place at, bool ends_at_end_marker, lost_records &lost)
{
    placement_line line;
    while (at != pass_place::ended && read_line(in, line)) {
        if (!begins_with_section_end(line)) {
            if (in_section(at) && gives_script_line(line))
                count_lost(lost, line.number);
            continue;
        }
        at = place_after(at, marker_kind(line.text));
        if (at == pass_place::ended && !ends_at_end_marker)
            at = pass_place::outside;
    }
    return at;
}

// The bytes after the Ctrl-Z that ended the input: the records they hold,
// as the pass would have converted them had it gone on from where it
// stood, are told as not converted. Returns whether they hold an end
// marker, up to which they are counted.
bool tell_after_ctrl_z(conversion &pass, pass_place at)
{
    line_reader &in = pass.reader;
    if (!read_past_ctrl_z(in))
        return false;
    lost_records lost;
    at = count_records_left(in, at, true, lost);
    if (lost.count != 0)
        warn(pass, warning_kind::after_ctrl_z, ctrl_z_line(in), ctrl_z_column(in),
             lost_records_warning(warning_kind::after_ctrl_z, {}, lost));
    return at == pass_place::ended;
}

// The lines after the end marker, such as a second file joined to the
// first: the records their sections hold are told as not converted.
void tell_after_end_marker(conversion &pass, const section_end &end_marker)
{
    line_reader &in = pass.reader;
    read_past_end_marker(in);
    lost_records lost;
    count_records_left(in, pass_place::outside, false, lost);
    if (lost.count != 0)
        warn(pass, warning_kind::after_end_marker, end_marker.line_no, end_marker.column,
             lost_records_warning(warning_kind::after_end_marker, {}, lost));
}

// Whether text stands in the line before place at of its piece, spaces
// aside: a lone carriage return after none joins nothing to anything, as
// in a file whose lines end in LF CR.
bool text_before(const placement_line &line, std::size_t at)
{
    return line.offset != 0 || line.text.substr(0, at).find_first_not_of(FIELD_SEPARATOR) != std::string_view::npos;
}

// Where in the line's text the first lone carriage return that runs text
// together stands, or npos. One carried over from before the piece stands
// at its start.
std::size_t first_joining_cr(const line_reader &in, const placement_line &line)
{
    if (in.lone_cr_count == 0)
        return line.lone_cr_at;
    for (std::size_t i = 0; i < in.lone_cr_count; ++i)
        if (const std::size_t at = std::min<std::size_t>(in.lone_crs[i], line.text.size()); text_before(line, at))
            return at;
    return std::string_view::npos;
}

// The records that lines ending in a lone carriage return held, run
// together into the line read: each text after a lone carriage return
// with text before it, up to the next, that would give a script line as a
// line of its own.
std::vector<std::string_view> records_run_together(const line_reader &in, const placement_line &line)
{
    std::vector<std::string_view> lost;
    for (std::size_t i = 0; i < in.lone_cr_count; ++i) {
        const std::size_t from = std::min<std::size_t>(in.lone_crs[i], line.text.size());
        const std::size_t to =
            i + 1 < in.lone_cr_count ? std::min<std::size_t>(in.lone_crs[i + 1], line.text.size()) : line.text.size();
        placement_line part = line;
        part.text = line.text.substr(from, to - from);
        part.ends_line = false;
        if (!part.text.empty() && text_before(line, from) && gives_script_line(part))
            lost.push_back(part.text);
    }
    return lost;
}

}  // namespace

void tell_line_flags(conversion &pass, const placement_line &line)
{
    // UTF-16 text has a lone carriage return at every line end, which its
    // own warning then covers.
    const bool utf16 = (line.flags & LINE_UTF16) != 0;
    const std::size_t joining = (line.flags & LINE_LONE_CR) != 0 ? first_joining_cr(pass.reader, line)
                                                                 : std::string_view::npos;
    const bool lone_cr = joining != std::string_view::npos;
    if (utf16 && !pass.seen.utf16)
        warn(pass, warning_kind::utf16, line.number, 1, warning_text(warning_kind::utf16));
    if (lone_cr && !pass.seen.utf16 && !utf16) {
        const std::vector<std::string_view> lost = records_run_together(pass.reader, line);
        if (!pass.seen.lone_carriage_return || !lost.empty())
            warn(pass, warning_kind::lone_carriage_return, line.number, line.offset + joining + 1,
                 lone_carriage_return_warning(lost));
    }
    pass.seen.utf16 |= utf16;
    pass.seen.lone_carriage_return |= lone_cr;
}

void tell_nul(conversion &pass, const placement_line &line, record_kind kind)
{
    // Not in UTF-16 text, whose own warning covers it. What is hidden: a
    // "*" after it that would have the line ignored, or, on a line that
    // gives no record, anything after it. One after Y hides nothing.
    if ((line.flags & LINE_NUL) == 0 || pass.seen.nul_told || pass.seen.utf16)
        return;
    const std::string_view rest = line.after_nul;
    const bool star = rest.find(STARRED) != std::string_view::npos;
    const bool more = rest.find_first_not_of(std::string_view(" \0", 2)) != std::string_view::npos;
    const bool hides = kind == record_kind::placed ? star
                       : kind == record_kind::blank || kind == record_kind::too_few_fields ? more && !star
                                                                                            : false;
    if (!hides)
        return;
    pass.seen.nul_told = true;
    warn(pass, warning_kind::nul_byte, line.number, line.offset + line.text.size() + 1,
         warning_text(warning_kind::nul_byte));
}

void tell_long_marker_line(conversion &pass, const placement_line &line, section_end_kind kind)
{
    if (long_line_untold(pass, line))
        tell_long_line(pass, line,
                       kind == section_end_kind::other ? long_line_ends_section_warning()
                                                       : long_line_marker_warning(marker_text(kind)));
}

void tell_long_record_line(conversion &pass, const placement_line &line, const script_number &x,
                           const script_number &y)
{
    tell_long_line(pass, line, long_line_record_warning(x.negative, x.digits, y.negative, y.digits));
}

bool tell_near_marker_outside(conversion &pass, lost_run &run, const placement_line &line)
{
    const near_marker near = near_marker_of(line.text);
    if (near.shown.empty())
        return false;
    pass.seen.near_marker = true;
    const std::size_t column = line.offset + near.lead + 1;
    if (near.kind == section_end_kind::end_marker)
        warn(pass, warning_kind::near_marker, line.number, column, near_end_marker_warning(near.shown));
    else
        open_run(pass, run, warning_kind::near_marker, {near.kind, line.number, line.text, column}, near.shown, true);
    return true;
}

bool begin_run_in_section(conversion &pass, const placement_line &line, side_kind side)
{
    const std::string_view text = line.text;
    lost_run begun = {warning_kind::utf8_byte_order_mark, line.number, line.offset + 1, {}, true, {}};
    std::size_t lead = 0;
    if (const section_end_kind hidden = marker_behind_bom(text, lead); hidden != section_end_kind::other) {
        begun.column = line.offset + lead + 1;
        begun.subject = marker_text(hidden);
    } else if (const near_marker near = near_marker_of(text); !near.shown.empty()) {
        pass.seen.near_marker = true;
        begun.kind = warning_kind::near_marker;
        begun.column = line.offset + near.lead + 1;
        begun.subject = near.shown;
    } else {
        return false;
    }
    close_run_in_section(pass, side);
    pass.in_section = begun;
    return true;
}

void close_run_in_section(conversion &pass, side_kind side)
{
    lost_run &run = pass.in_section;
    if (run.line_no == 0)
        return;
    warn(pass, run.kind, run.line_no, run.column, converted_records_warning(run.kind, run.subject, side, run.lost));
    run.line_no = 0;
}

void tell_starred_record(conversion &pass, const placement_line &line)
{
    const std::size_t first = line.text.find_first_not_of(FIELD_SEPARATOR);
    if (first == std::string_view::npos || line.text[first] == STARRED || (line.flags & LINE_CONTINUES) != 0 ||
        !would_be_record(line))
        return;
    warn(pass, warning_kind::starred_record, line.number, column_of(line, line.text.substr(line.text.find(STARRED))),
         warning_text(warning_kind::starred_record));
}

void tell_short_record(conversion &pass, const placement_line &line, std::string_view reference)
{
    warn(pass, warning_kind::short_record, line.number, column_of(line, reference), short_record_warning(line.text));
}

std::string tell_record_warnings(conversion &pass, const placement_line &line, const record &r)
{
    std::string notes;
    auto note = [&](warning_kind kind, std::size_t column, const std::string &text) {
        warn(pass, kind, line.number, column, text);
        append_note(notes, text);
    };
    coordinate_note x{AXIS_X, r.x_field, r.x}, y{AXIS_Y, r.y_field, r.y};
    if (is_number(r.reference))
        note(warning_kind::number_reference, column_of(line, r.reference), number_reference_warning(r.reference));
    // A control byte inside the reference or X joins it to the next field;
    // one before a reference keeps it from being left out. X's number then
    // ends at it, which that warning tells.
    if (const joining_control control = control_joining_fields(r); control.bytes.at != std::string_view::npos) {
        const joining_bytes &joined = control.bytes;
        note(warning_kind::control_in_field, column_of(line, joined.field.substr(joined.at)),
             control_in_field_warning(joined.field, joined.kind));
        if (control.joins_x)
            x.read.change = coordinate_change::none;
    }
    // Y's number is cut when the long line's cut falls inside it; the
    // warning quotes the field whole, as the line goes on with it.
    y.cut = (line.flags & (LINE_CUT | LINE_NUL)) == LINE_CUT &&
            r.y_field.data() + r.y_field.size() == line.text.data() + line.text.size();
    const std::size_t x_column = column_of(line, r.x_field), y_column = column_of(line, r.y_field);
    std::string whole_y;
    if (y.cut) {
        whole_y = std::string(r.y_field).append(line.cut_rest);
        y.field = whole_y;
    }
    if (const std::string text = coordinates_warning(x, y); !text.empty()) {
        const bool x_first = is_changed(x);
        note(note_kind(x_first ? x : y), x_first ? x_column : y_column, text);
    }
    for (const coordinate_note *n : {&x, &y})
        pass.fractions += n->read.change == coordinate_change::ends_early && n->read.fraction;
    return notes;
}

void begin_run_after_section(conversion &pass, lost_run &run, side_kind side, const section_end &last)
{
    if (is_side_marker(last.kind) && place_after(place_of(side), last.kind) == pass_place::outside)
        open_run(pass, run,
                 last.kind == section_end_kind::top_marker ? warning_kind::top_not_opened
                                                           : warning_kind::bottom_not_opened,
                 last, marker_text(last.kind), true, side);
    else if (const near_marker near = near_marker_of(last.text); last.kind == section_end_kind::other &&
                                                                 !near.shown.empty()) {
        pass.seen.near_marker = true;
        open_run(pass, run, warning_kind::near_marker, last, near.shown, false);
    } else if (last.kind == section_end_kind::other)
        open_run(pass, run, warning_kind::section_end_no_marker, last,
                 last.text.substr(0, last.text.find(FIELD_SEPARATOR)), false);
}

bool begin_run_at_hidden_marker(conversion &pass, lost_run &run, const placement_line &line,
                                const section_end &first)
{
    std::size_t lead = 0;
    const section_end_kind hidden = marker_behind_bom(line.text, lead);
    if (hidden == section_end_kind::other)
        return line.text.substr(lead).starts_with(BOM_UTF8);
    pass.seen.marker_hidden = true;
    section_end at_mark = first;
    at_mark.column = line.offset + lead + 1;
    open_run(pass, run, warning_kind::utf8_byte_order_mark, at_mark, marker_text(hidden), true);
    return true;
}

void pass_over(conversion &pass, lost_run &run, const placement_line &line)
{
    if (run.line_no == 0)
        return;
    if (begins_with_section_end(line)) {
        if (run.to_any_dollar || marker_kind(line.text) != section_end_kind::other)
            close_run(pass, run);
        return;
    }
    if (gives_script_line(line))
        count_lost(run.lost, line.number);
}

void close_run(conversion &pass, lost_run &run)
{
    if (run.line_no == 0)
        return;
    const bool unopened = run.kind == warning_kind::top_not_opened || run.kind == warning_kind::bottom_not_opened;
    pass.seen.records_after_unopened |= unopened && run.lost.count != 0;
    if (run.kind != warning_kind::section_end_no_marker || run.lost.count != 0)
        warn(pass, run.kind, run.line_no, run.column,
             run.kind == warning_kind::near_marker ? near_marker_lost_warning(run.subject, !run.to_any_dollar, run.lost)
             : unopened ? marker_opens_nothing_warning(run.kind, run.ended_side, run.line_no, run.lost)
                        : lost_records_warning(run.kind, run.subject, run.lost));
    run.line_no = 0;
}

void tell_pass_end(conversion &pass, pass_place at, const section_end &end_marker)
{
    const line_reader &in = pass.reader;
    if (at == pass_place::ended)
        tell_after_end_marker(pass, end_marker);
    const bool ended = at == pass_place::ended || tell_after_ctrl_z(pass, at);
    // Lines run together at lone carriage returns may hold the end marker
    // unseen, which their own warning tells.
    if (!ended && pass.seen.section && !pass.seen.lone_carriage_return && !read_failed(in))
        warn(pass, warning_kind::no_end_marker, line_input_ended_on(in), 0,
             no_end_marker_warning(last_line_unended(in) && !ended_at_ctrl_z(in) &&
                                   pass.last_placed_line == line_input_ended_on(in)));
    // A file whose records are all left out for their references places
    // nothing as it says; a failed read is told otherwise.
    if (pass.placed == 0 && pass.left_out == 0 && !read_failed(in))
        warn(pass, warning_kind::no_records, 0, 0, no_records_warning(cause_of_no_records(pass.seen)));
}
