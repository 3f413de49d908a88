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
};

// The kinds of line that end a section.
enum class section_end_kind { top_marker, bottom_marker, end_marker, other, end_of_input };

struct section_end {
    section_end_kind kind;
    unsigned long line_no;  // 0 at the end of the input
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

// Whether a section line begins with "$". Its first byte is there to look
// at even when the text is empty, and is then no "$".
[[gnu::always_inline]] inline bool ends_section(const placement_line &line)
{
    return line.text.data()[0] == SECTION_END;
}

void warn(conversion &pass, warning_kind kind, unsigned long line_no, std::string_view text)
{
    pass.listener.warning_found({kind, line_no, text});
}

// The reader's notes on a line's bytes, each told once a file.
void tell_line_flags(conversion &pass, const placement_line &line)
{
    struct note {
        unsigned flag;
        warning_kind kind;
    };
    static constexpr note notes[] = {
        {LINE_BOM_UTF8, warning_kind::utf8_byte_order_mark},
        {LINE_BOM_UTF16, warning_kind::utf16_byte_order_mark},
        {LINE_LONE_CR, warning_kind::lone_carriage_return},
        {LINE_NUL, warning_kind::nul_byte},
    };
    for (const note &n : notes)
        if ((line.flags & n.flag) != 0 && (pass.seen & n.flag) == 0)
            warn(pass, n.kind, line.number, warning_text(n.kind));
    pass.seen |= line.flags;
}

// A line whose rest after its first MAX_LINE_CHARS characters is used as
// a record, a marker or a section's end: told once for the line.
void tell_long_line(conversion &pass, const placement_line &line)
{
    if ((line.flags & LINE_CONTINUES) == 0 || pass.long_line_told == line.number)
        return;
    pass.long_line_told = line.number;
    warn(pass, warning_kind::long_line, line.number, warning_text(warning_kind::long_line));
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
// tabs.
void tell_near_marker(conversion &pass, const placement_line &line)
{
    const std::string_view text = line.text;
    const std::size_t lead = std::min(text.find_first_not_of(" \t"), text.size());
    for (std::string_view marker : {MARK_BOTTOM, MARK_TOP, MARK_END}) {
        const std::string_view start = text.substr(lead, marker.size());
        if (!equal_ignoring_case(start, marker))
            continue;
        if (lead != 0 || start != marker) {
            pass.seen |= SEEN_NEAR_MARKER;
            warn(pass, warning_kind::near_marker, line.number, near_marker_warning(text.substr(0, lead + marker.size())));
        }
        return;
    }
}

// A number's text as the script writes it, its digits stored in chars.
script_number script_text(const number_text &text, char (&chars)[16])
{
    store_word(chars, text.low);
    store_word(chars + 8, text.high);
    return {text.negative, std::string_view(chars, text.digits)};
}

// The usual record's line, its X and Y taken from its script text.
void place_usual_record(conversion &pass, const placement_line &line, const record &r, side_kind side)
{
    const bool x_negative = r.x_negative != (side == SIDE_BOTTOM);
    tell_long_line(pass, line);
    put_usual_record(pass.writer, x_negative, r.script_text, r.script_text_size);
    ++pass.placed;
    const std::string_view text(r.script_text, r.script_text_size);
    const std::size_t y = text.find(FIELD_SEPARATOR) + 1;
    const bool y_negative = text[y] == '-';
    pass.listener.record_placed(
        {side, r.reference, {x_negative, text.substr(0, y - 1)}, {y_negative, text.substr(y + y_negative)},
         line.number, {}});
}

// Any other record's line, after the warnings about its X and Y.
void place_record(conversion &pass, const placement_line &line, record r, side_kind side)
{
    std::string notes;
    auto check = [&](std::string_view axis, std::string_view field, const coordinate &read) {
        const std::string note = coordinate_warning(axis, field, read);
        if (note.empty())
            return;
        warn(pass, coordinate_warning_kind(read.change), line.number, note);
        notes.append(notes.empty() ? "" : "; ").append(note);
    };
    check("X", r.x_field, r.x);
    check("Y", r.y_field, r.y);
    tell_long_line(pass, line);
    r.x.text.negative ^= side == SIDE_BOTTOM;
    put_record(pass.writer, r.x.text, r.y.text);
    ++pass.placed;
    char x_chars[16], y_chars[16];
    pass.listener.record_placed(
        {side, r.reference, script_text(r.x.text, x_chars), script_text(r.y.text, y_chars), line.number, notes});
}

void tell_left_out(conversion &pass, const placement_line &line, record r, side_kind side)
{
    r.x.text.negative ^= side == SIDE_BOTTOM;
    char x_chars[16], y_chars[16];
    pass.listener.record_left_out({side, r.reference, r.coordinates_read, script_text(r.x.text, x_chars),
                                   script_text(r.y.text, y_chars), line.number});
}

// A section line: true when it ends the section. Otherwise its record, if
// it gives one, goes to the script, X negated on the bottom side.
[[gnu::noinline]] bool convert_line(conversion &pass, const placement_line &line, side_kind side)
{
    if (line.flags != 0)
        tell_line_flags(pass, line);
    if (ends_section(line)) {
        if (marker_kind(line.text) == section_end_kind::other)
            tell_near_marker(pass, line);
        tell_long_line(pass, line);
        return true;
    }
    if (is_ignored_line(line.stars))
        return false;
    if (line.text.starts_with(' ') || line.text.starts_with('\t'))
        tell_near_marker(pass, line);
    const record r = read_record(line);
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
        warn(pass, warning_kind::short_record, line.number, warning_text(warning_kind::short_record));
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
    if (seen & LINE_BOM_UTF16)
        return no_records_cause::utf16;
    if (seen & LINE_LONE_CR)
        return no_records_cause::lone_carriage_return;
    if (seen & LINE_NUL)
        return no_records_cause::nul_byte;
    if (seen & SEEN_NEAR_MARKER)
        return no_records_cause::near_marker;
    if ((seen & LINE_BOM_UTF8) && !(seen & SEEN_SECTION))
        return no_records_cause::byte_order_mark;
    if (!(seen & SEEN_SECTION))
        return no_records_cause::no_section;
    return no_records_cause::no_record;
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
                return {marker_kind(line.text), line.number};
        return {section_end_kind::end_of_input, 0};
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
            if (run.at >= run_end)
                continue;
        }
        placement_line other;
        if (!read_line(reader, other))
            return {section_end_kind::end_of_input, 0};
        if (convert_line(pass, other, side))
            return {marker_kind(other.text), other.number};
    }
}

}  // namespace

void convert_placement(conversion &pass)
{
    // A side marker opens its section, and the line that ends the section
    // is examined only for the markers tested after that side's: the
    // bottom and end markers after a top section, the end marker after a
    // bottom one. A side marker there that is not examined opens nothing.
    auto open_section = [&](side_kind side, unsigned long line_no) {
        pass.seen |= SEEN_SECTION;
        pass.listener.section_opened({side, line_no});
        put_text(pass.writer, SIDE_PREAMBLE[side]);
        const section_end last = convert_section(pass, side);
        if (last.kind == section_end_kind::top_marker)
            warn(pass, warning_kind::top_not_opened, last.line_no, warning_text(warning_kind::top_not_opened));
        else if (last.kind == section_end_kind::bottom_marker && side == SIDE_BOTTOM)
            warn(pass, warning_kind::bottom_not_opened, last.line_no, warning_text(warning_kind::bottom_not_opened));
        return last;
    };

    put_text(pass.writer, SCRIPT_HEADER);
    placement_line line;
    while (read_line(pass.reader, line)) {
        if (line.flags != 0)
            tell_line_flags(pass, line);
        section_end end = {marker_kind(line.text), line.number};
        if (end.kind == section_end_kind::other)
            tell_near_marker(pass, line);
        else
            tell_long_line(pass, line);
        if (end.kind == section_end_kind::top_marker)
            end = open_section(SIDE_TOP, end.line_no);
        if (end.kind == section_end_kind::bottom_marker)
            end = open_section(SIDE_BOTTOM, end.line_no);
        if (end.kind == section_end_kind::end_marker || end.kind == section_end_kind::end_of_input)
            break;
    }
    put_text(pass.writer, SCRIPT_FOOTER);
    if (pass.placed == 0 && pass.reader.read_error == 0)  // a failed read is told otherwise
        warn(pass, warning_kind::no_records, 0, no_records_warning(cause_of_no_records(pass.seen)));
}
