// The pass's warning rules: each looks at what the pass read and tells
// the listener what may have changed the script from what the file's
// author meant.
#include "pass_warnings.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "classify_chunks.h"
#include "invisible_characters.h"
#include "warning_texts.h"

// A cut field is quoted whole, or cut with "..." as any long field.
static_assert(CUT_FIELD_REST_MAX > QUOTE_MAX);

namespace {

// Whether a warning of the kind is about what its own line holds, which
// lines run together at a lone carriage return garble.
bool is_about_its_line(warning_kind kind)
{
    switch (kind) {
    case warning_kind::short_record:
    case warning_kind::number_ends_early:
    case warning_kind::no_number:
    case warning_kind::number_wraps:
    case warning_kind::number_cut:
    case warning_kind::number_reference:
    case warning_kind::control_in_field:
    case warning_kind::starred_record:
    case warning_kind::long_line:
    case warning_kind::nul_byte:
    case warning_kind::lone_carriage_return:
        return true;
    default:
        return false;
    }
}

void warn(conversion &pass, warning_kind kind, unsigned long line_no, std::size_t column, std::string_view text)
{
    // Past a lone carriage return told, the line is told once as such.
    if (line_no != 0 && line_no == pass.lone_cr_line && column >= pass.lone_cr_column && is_about_its_line(kind))
        return;
    if (line_no != 0)
        pass.last_told_line = line_no;
    pass.listener.warning_found({kind, line_no, text, column});
}

// The 1-based column of a part of the line's text, in the whole line.
std::size_t column_of(const conversion &pass, const placement_line &line, std::string_view part)
{
    return pass.reader.column_in_line(line, static_cast<std::size_t>(part.data() - line.text.data()));
}

// The same for place at of the piece.
std::size_t column_at(const conversion &pass, const placement_line &line, std::size_t at)
{
    return pass.reader.column_in_line(line, at);
}

void tell_long_line(conversion &pass, const placement_line &line, const std::string &text)
{
    pass.long_line_told = line.number;
    warn(pass, warning_kind::long_line, line.number, column_at(pass, line, 0), text);
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_letter_or_digit(char c)
{
    return (lower(c) >= 'a' && lower(c) <= 'z') || (c >= '0' && c <= '9');
}

// The piece's bytes as its author sees them: its text and, where a NUL cut
// it, the NUL and what follows, which stand after it in the same buffer.
std::string_view whole_piece(const placement_line &line)
{
    if ((line.flags & LINE_NUL) == 0)
        return line.text;
    return {line.text.data(), line.text.size() + 1 + line.after_nul.size()};
}

// How many bytes at place at of text show as white space or as nothing
// before a marker, 0 for none; hidden is set to what a warning calls one
// that is no space or tab.
std::size_t blank_before_marker(std::string_view text, std::size_t at, std::string_view &hidden)
{
    const char c = text[at];
    if (c == ' ' || c == '\t')
        return 1;
    if (c == '\v' || c == '\f' || c == '\0') {
        hidden = c == '\0' ? "a NUL byte" : "a control byte";
        return 1;
    }
    joiner_kind kind;
    const std::size_t n = invisible_character_at(text, at, &kind);
    if (n != 0)
        hidden = kind == joiner_kind::no_break_space     ? "a no-break space"
                 : kind == joiner_kind::zero_width_space ? "a zero-width space"
                                                         : "a byte order mark";
    return n;
}

// How many bytes of text from place at on spell a marker's word (what
// follows its "$") but for letter case, with "-", "_", a space or nothing
// for its "-"; 0 when they do not. exact_separator tells whether the "-"
// is one.
std::size_t spelt_like(std::string_view text, std::size_t at, std::string_view word, bool &exact_separator)
{
    std::size_t i = at;
    exact_separator = true;
    for (const char m : word) {
        if (m == '-') {
            const bool separator = i < text.size() && (text[i] == '-' || text[i] == '_' || text[i] == ' ');
            exact_separator &= separator && text[i] == '-';
            i += separator;
            continue;
        }
        if (i >= text.size() || lower(text[i]) != lower(m))
            return 0;
        ++i;
    }
    return i - at;
}

// A line that would be a marker but for letter case, its spelling (a "$"
// missing, "_" or a space for "-"), or the spaces, tabs or bytes that show
// as nothing before it: its words, which marker, and where in the text it
// begins. words.shown is empty for any other line. A line spelt otherwise
// must end the marker's word, so that "End of list" is no near marker.
struct near_marker {
    near_marker_words words;
    section_end_kind kind = section_end_kind::other;
    std::size_t lead = 0;
};

near_marker near_marker_of(std::string_view text)
{
    std::string_view hidden;
    std::size_t lead = 0;
    for (std::size_t n; lead < text.size() && (n = blank_before_marker(text, lead, hidden)) != 0;)
        lead += n;
    const bool dollar = lead < text.size() && text[lead] == SECTION_END;
    const std::size_t word_at = lead + dollar;
    for (std::string_view marker : {MARK_BOTTOM, MARK_TOP, MARK_END}) {
        const std::string_view word = marker.substr(1);
        bool exact_separator = true;
        const std::size_t n = spelt_like(text, word_at, word, exact_separator);
        if (n == 0)
            continue;
        const std::size_t end = word_at + n;
        const bool spelling = !dollar || !exact_separator;
        if (lead == 0 && !spelling && text.substr(word_at, n) == word)
            return {};  // the marker itself
        if (spelling && end < text.size() && is_letter_or_digit(text[end]))
            continue;
        const marker_flaw flaw = !hidden.empty() ? marker_flaw::hidden_byte
                                 : spelling      ? marker_flaw::spelling
                                                 : marker_flaw::case_or_place;
        return {{text.substr(0, end), flaw, marker, hidden}, marker_kind(marker), lead};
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
    if (seen.lost.told)
        return no_records_cause::records_lost;
    return seen.section ? no_records_cause::no_record : no_records_cause::no_section;
}

// A near end marker, for the file's end without its end marker.
void note_near_end(conversion &pass, const near_marker &near, unsigned long line_no)
{
    if (near.kind != section_end_kind::end_marker)
        return;
    pass.seen.near_end_marker = true;
    pass.seen.near_end_line = line_no;
    pass.seen.near_end_shown = near.words.shown;
}

void open_run(conversion &pass, record_run &run, record_run begun)
{
    close_run(pass, run);
    run = std::move(begun);
}

// A line of records counted once, however many pieces it has.
void count_lost(lost_records &lost, unsigned long line_no)
{
    if (lost.count != 0 && lost.last == line_no)
        return;
    if (lost.count++ == 0)
        lost.first = line_no;
    lost.last = line_no;
}

// Whether a piece, fed to look with the rest of its line, reads as a
// record to its author.
bool reads_as_record(record_look &look, const line_reader &in, const placement_line &line)
{
    const std::span<const std::uint8_t> crs = in.lone_carriage_returns();
    look_at_piece(look, line, crs.data(), (line.flags & LINE_LONE_CR) != 0 ? crs.size() : 0);
    return look.is_record();
}

// Counts the records in the lines left to read: every line that reads as
// one, wherever it stands, as none of them is converted. The first of
// them may be the rest of the line read last (a long line is handed out in
// pieces), which may complete a record run onto that line after a lone
// carriage return: its pieces are looked at with rest too, a look that
// goes on from the line read last. Returns whether the lines hold an end
// marker.
bool count_records_left(line_reader &in, lost_records &lost, std::optional<record_look> rest)
{
    record_look look;
    placement_line line;
    bool end_marker = false;
    while (in.read_line(line)) {
        // A line beginning with "$" may go on with a record after a lone
        // carriage return or a Ctrl-Z.
        if (begins_with_section_end(line.text))
            end_marker |= marker_kind(line.text) == section_end_kind::end_marker;
        if (rest && (line.flags & LINE_CONTINUES) == 0)
            rest.reset();
        const bool in_rest = rest && reads_as_record(*rest, in, line);
        if (reads_as_record(look, in, line) || in_rest)
            count_lost(lost, line.number);
    }
    return end_marker;
}

// The run of the records after the line that ended the input or the
// conversion, counted and told with it.
void tell_records_left(conversion &pass, warning_kind kind, unsigned long line_no, std::size_t column,
                       bool &end_marker, std::optional<record_look> rest = {})
{
    record_run run{.state = run_state::not_converted, .kind = kind, .line_no = line_no, .column = column};
    end_marker = count_records_left(pass.reader, run.records, std::move(rest));
    close_run(pass, run);
}

// The bytes after the Ctrl-Z that ended the input: the records they hold
// are told as not converted. Returns whether they hold an end marker.
bool tell_after_ctrl_z(conversion &pass)
{
    line_reader &in = pass.reader;
    if (!in.read_past_ctrl_z())
        return false;
    bool end_marker = false;
    tell_records_left(pass, warning_kind::after_ctrl_z, in.ctrl_z_line(), in.ctrl_z_column(), end_marker);
    return end_marker;
}

// The lines after the end marker, such as a second file joined to the
// first: the records they hold are told as not converted.
void tell_after_end_marker(conversion &pass, const section_end &end_marker)
{
    pass.reader.read_past_end_marker();
    // The end marker's line may go on in pieces not read yet. A record run
    // onto it after a lone carriage return and read whole was told with
    // that carriage return; one that goes on in them is told here.
    std::optional<record_look> rest;
    if (!pass.look.is_record())
        rest = pass.look;
    bool more = false;
    tell_records_left(pass, warning_kind::after_end_marker, end_marker.line_no, end_marker.column, more,
                      std::move(rest));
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
    const std::span<const std::uint8_t> crs = in.lone_carriage_returns();
    if (crs.empty())
        return line.lone_cr_at;
    for (const std::size_t cr : crs)
        if (const std::size_t at = std::min(cr, line.text.size()); text_before(line, at))
            return at;
    return std::string_view::npos;
}

// The records that lines ending in a lone carriage return held, run
// together into the line read: each text after a lone carriage return
// with text before it, up to the next, that reads as a record as a line
// of its own (a NUL and what it cut off among it).
std::vector<std::string_view> records_run_together(const line_reader &in, const placement_line &line)
{
    std::vector<std::string_view> lost;
    const std::string_view piece = whole_piece(line);
    const std::span<const std::uint8_t> crs = in.lone_carriage_returns();
    for (std::size_t i = 0; i < crs.size(); ++i) {
        const std::size_t from = std::min<std::size_t>(crs[i], piece.size());
        const std::size_t to = i + 1 < crs.size() ? std::min<std::size_t>(crs[i + 1], piece.size()) : piece.size();
        record_look look;
        look.feed(piece.substr(from, to - from));
        if (to > from && text_before(line, from) && look.is_record())
            lost.push_back(piece.substr(from, to - from));
    }
    return lost;
}

}  // namespace

void tell_line_flags(conversion &pass, const placement_line &line)
{
    // UTF-16 text has a lone carriage return at every line end, which its
    // own warning then covers, with every record after it.
    const bool utf16 = (line.flags & LINE_UTF16) != 0;
    const std::size_t joining = (line.flags & LINE_LONE_CR) != 0 ? first_joining_cr(pass.reader, line)
                                                                 : std::string_view::npos;
    const bool lone_cr = joining != std::string_view::npos;
    if (utf16 && !pass.seen.utf16)
        open_run(pass, pass.outside,
                 {.state = run_state::not_converted, .kind = warning_kind::utf16, .line_no = line.number,
                  .ends = run_end::file_end});
    // Text run onto a marker changes nothing but for the records in it, and
    // in UTF-16 text only records run together are told of.
    const std::vector<std::string_view> lost =
        lone_cr ? records_run_together(pass.reader, line) : std::vector<std::string_view>{};
    const bool joins = lone_cr && (!lost.empty() || (!pass.seen.utf16 && !utf16 &&
                                                     marker_kind(line.text) == section_end_kind::other));
    if (joins && (!pass.seen.lone_carriage_return || !lost.empty()) && pass.lone_cr_line != line.number) {
        // The lone one is the last carriage return dropped before the text
        // at its place: its own column is the one before that text's.
        const std::size_t column = column_at(pass, line, joining) - 1;
        warn(pass, warning_kind::lone_carriage_return, line.number, column, lone_carriage_return_warning(lost));
        pass.lone_cr_line = line.number;
        pass.lone_cr_column = column;
    }
    pass.seen.utf16 |= utf16;
    pass.seen.lone_carriage_return |= joins && !pass.seen.utf16;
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
    warn(pass, warning_kind::nul_byte, line.number, column_at(pass, line, line.text.size()),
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

bool tell_near_marker_outside(conversion &pass, const placement_line &line)
{
    const near_marker near = near_marker_of(whole_piece(line));
    if (near.words.shown.empty())
        return false;
    const std::size_t column = column_at(pass, line, near.lead);
    note_near_end(pass, near, line.number);
    if (near.kind == section_end_kind::end_marker)
        warn(pass, warning_kind::near_marker, line.number, column, near_end_marker_warning(near.words));
    else
        open_run(pass, pass.outside,
                 {.state = run_state::not_converted, .kind = warning_kind::near_marker, .line_no = line.number,
                  .column = column, .subject = std::string(near.words.shown), .flaw = near.words.flaw,
                  .marker = near.words.marker, .hidden = near.words.hidden});
    return true;
}

bool begin_run_in_section(conversion &pass, const placement_line &line, side_kind side)
{
    const std::string_view text = whole_piece(line);
    record_run begun{.state = run_state::converted, .kind = warning_kind::utf8_byte_order_mark,
                     .line_no = line.number, .column = column_at(pass, line, 0), .side = side};
    std::size_t lead = 0;
    if (const section_end_kind hidden = marker_behind_bom(text, lead); hidden != section_end_kind::other) {
        begun.column = column_at(pass, line, lead);
        begun.subject = marker_text(hidden);
    } else if (const near_marker near = near_marker_of(text); !near.words.shown.empty()) {
        note_near_end(pass, near, line.number);
        begun.kind = warning_kind::near_marker;
        begun.column = column_at(pass, line, near.lead);
        begun.subject = near_marker_text(near.words);
    } else {
        return false;
    }
    open_run(pass, pass.in_section, std::move(begun));
    return true;
}

void tell_starred_record(conversion &pass, const placement_line &line)
{
    const std::size_t first = line.text.find_first_not_of(FIELD_SEPARATOR);
    if (first == std::string_view::npos || line.text[first] == STARRED || (line.flags & LINE_CONTINUES) != 0 ||
        !would_be_record(line))
        return;
    warn(pass, warning_kind::starred_record, line.number, column_of(pass, line, line.text.substr(line.text.find(STARRED))),
         warning_text(warning_kind::starred_record));
}

void tell_short_record(conversion &pass, const placement_line &line, std::string_view reference)
{
    // A piece of MAX_LINE_CHARS characters that ends in a field was cut
    // inside it, and its line goes on in the next.
    const bool nul = (line.flags & LINE_NUL) != 0;
    const bool cut = !nul && !line.ends_line && line.text.size() == MAX_LINE_CHARS &&
                     !separates_fields(line.text.back());
    warn(pass, warning_kind::short_record, line.number, column_of(pass, line, reference),
         short_record_warning(line.text, nul, cut));
}

void look_at_section_end(conversion &pass, const placement_line &line)
{
    reads_as_record(pass.look, pass.reader, line);
}

void tell_record_not_converted(conversion &pass, const placement_line &line, std::string_view reference)
{
    // A line placed or told in an earlier piece is accounted for; the
    // pieces of any other are looked at in turn, the records' own not,
    // which keeps the look off the way of the lines that give one.
    if (pass.last_placed_line == line.number || pass.last_told_line == line.number ||
        !reads_as_record(pass.look, pass.reader, line))
        return;
    if (const std::size_t star = line.text.find(STARRED); star != std::string_view::npos)
        warn(pass, warning_kind::starred_record, line.number, column_at(pass, line, star),
             warning_text(warning_kind::starred_record));
    else if ((line.flags & LINE_NUL) != 0)
        warn(pass, warning_kind::nul_byte, line.number, column_at(pass, line, line.text.size()),
             warning_text(warning_kind::nul_byte));
    else
        tell_short_record(pass, line, reference.empty() ? line.text : reference);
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
        note(warning_kind::number_reference, column_of(pass, line, r.reference), number_reference_warning(r.reference));
    // A control byte inside the reference or X joins it to the next field;
    // one before a reference keeps it from being left out. X's number then
    // ends at it, which that warning tells.
    if (const joining_control control = control_joining_fields(r); control.bytes.at != std::string_view::npos) {
        const joining_bytes &joined = control.bytes;
        note(warning_kind::control_in_field, column_of(pass, line, joined.field.substr(joined.at)),
             control_in_field_warning(joined.field, joined.kind));
        if (control.joins_x)
            x.read.change = coordinate_change::none;
    }
    // Y's number is cut when the long line's cut falls inside it; the
    // warning quotes the field whole, as the line goes on with it.
    y.cut = (line.flags & (LINE_CUT | LINE_NUL)) == LINE_CUT &&
            r.y_field.data() + r.y_field.size() == line.text.data() + line.text.size();
    const std::size_t x_column = column_of(pass, line, r.x_field), y_column = column_of(pass, line, r.y_field);
    std::string whole_y;
    if (y.cut) {
        whole_y = std::string(r.y_field).append(line.cut_rest);
        y.field = whole_y;
    }
    // Y's number is cut by a NUL right after it when digits follow the NUL.
    y.cut_by_nul = (line.flags & LINE_NUL) != 0 && !line.after_nul.empty() && line.after_nul[0] >= '0' &&
                   line.after_nul[0] <= '9' && r.y_field.data() + r.y_field.size() == line.text.data() + line.text.size() &&
                   !r.y_field.empty();
    // The rest of a long line is words as often as a heading.
    const bool heading_hint = (line.flags & LINE_CONTINUES) == 0;
    if (const std::string text = coordinates_warning(x, y, heading_hint); !text.empty()) {
        const bool x_first = is_changed(x);
        note(note_kind(x_first ? x : y), x_first ? x_column : y_column, text);
    }
    for (const coordinate_note *n : {&x, &y})
        pass.fractions += n->read.change == coordinate_change::ends_early && n->read.fraction;
    return notes;
}

void begin_run_at_file_start(conversion &pass)
{
    pass.outside = {.state = run_state::not_converted, .kind = warning_kind::outside_sections};
}

void begin_run_after_section(conversion &pass, side_kind side, const section_end &last)
{
    record_run begun{.state = run_state::not_converted, .line_no = last.line_no, .column = last.column,
                     .ended_section = true, .side = side};
    if (is_side_marker(last.kind) && place_after(place_of(side), last.kind) == pass_place::outside) {
        begun.kind = last.kind == section_end_kind::top_marker ? warning_kind::top_not_opened
                                                                : warning_kind::bottom_not_opened;
        begun.subject = marker_text(last.kind);
    } else if (const near_marker near = near_marker_of(last.text); last.kind == section_end_kind::other &&
                                                                   !near.words.shown.empty()) {
        note_near_end(pass, near, last.line_no);
        begun.kind = warning_kind::near_marker;
        begun.subject = near.words.shown;
        begun.flaw = near.words.flaw;
        begun.marker = near.words.marker;
        begun.hidden = near.words.hidden;
        begun.ends = run_end::marker;
    } else if (last.kind == section_end_kind::other) {
        begun.kind = warning_kind::section_end_no_marker;
        begun.subject = last.text.substr(0, last.text.find(FIELD_SEPARATOR));
        begun.ends = run_end::marker;
    } else {
        return;
    }
    open_run(pass, pass.outside, std::move(begun));
}

bool begin_run_at_hidden_marker(conversion &pass, const placement_line &line, const section_end &first)
{
    std::size_t lead = 0;
    const section_end_kind hidden = marker_behind_bom(line.text, lead);
    if (hidden == section_end_kind::other)
        return line.text.substr(lead).starts_with(BOM_UTF8);
    // A hidden end marker loses no record: the lines after it are read on.
    if (hidden == section_end_kind::end_marker) {
        warn(pass, warning_kind::utf8_byte_order_mark, first.line_no, column_at(pass, line, lead),
             lost_records_warning(warning_kind::utf8_byte_order_mark, MARK_END, {}));
        return true;
    }
    open_run(pass, pass.outside,
             {.state = run_state::not_converted, .kind = warning_kind::utf8_byte_order_mark,
              .line_no = first.line_no, .column = column_at(pass, line, lead),
              .subject = std::string(marker_text(hidden))});
    return true;
}

void pass_over(conversion &pass, const placement_line &line)
{
    record_run &run = pass.outside;
    if (begins_with_section_end(line.text)) {
        const bool marker = marker_kind(line.text) != section_end_kind::other;
        if (run.state == run_state::closed || run.ends == run_end::any_dollar ||
            (run.ends == run_end::marker && marker)) {
            // The line that is no marker explains the records after it, up
            // to the next line beginning with "$".
            open_run(pass, run,
                     {.state = run_state::not_converted, .kind = warning_kind::section_end_no_marker,
                      .line_no = line.number, .column = column_at(pass, line, 0),
                      .subject = std::string(line.text.substr(0, line.text.find(FIELD_SEPARATOR)))});
            if (marker)
                close_run(pass, run);
        }
        // A record may be run onto the line after a lone carriage return,
        // and the rest of the line, read on in a section, go on with it.
        if (reads_as_record(pass.look, pass.reader, line) && run.state != run_state::closed)
            count_lost(run.records, line.number);
        return;
    }
    if (run.state == run_state::closed)
        begin_run_at_file_start(pass);
    if (reads_as_record(pass.look, pass.reader, line))
        count_lost(run.records, line.number);
}

void close_run(conversion &pass, record_run &run)
{
    if (run.state == run_state::closed)
        return;
    const lost_records &lost = run.records;
    const near_marker_words words{run.subject, run.flaw, run.marker, run.hidden};
    bool tell = true;
    std::string text;
    if (run.state == run_state::converted)
        text = converted_records_warning(run.kind, run.subject, run.side, lost);
    else
        switch (run.kind) {
        case warning_kind::near_marker:
            text = near_marker_lost_warning(words, run.ended_section, lost);
            break;
        case warning_kind::top_not_opened:
        case warning_kind::bottom_not_opened:
            text = marker_opens_nothing_warning(run.kind, run.side, run.line_no, lost);
            break;
        case warning_kind::section_end_no_marker:
        case warning_kind::outside_sections:
        case warning_kind::after_ctrl_z:
        case warning_kind::after_end_marker:
            tell = lost.count != 0;
            [[fallthrough]];
        default:
            text = lost_records_warning(run.kind, run.subject, lost, run.ended_section);
            break;
        }
    if (tell) {
        const bool no_line = run.kind == warning_kind::outside_sections;
        warn(pass, run.kind, no_line ? lost.first : run.line_no, no_line ? 0 : run.column, text);
    }
    if (tell && run.state == run_state::not_converted && lost.count != 0 && !pass.seen.lost.told)
        pass.seen.lost = {true, run.kind, run.line_no, run.subject, pass.seen.section};
    run.state = run_state::closed;
}

void tell_pass_end(conversion &pass, pass_place at, const section_end &end_marker)
{
    const line_reader &in = pass.reader;
    // A Ctrl-Z may end the input after the end marker too.
    if (at == pass_place::ended)
        tell_after_end_marker(pass, end_marker);
    const bool ended = tell_after_ctrl_z(pass) || at == pass_place::ended;
    // Lines run together at lone carriage returns may hold the end marker
    // unseen, which their own warning tells.
    if (!ended && pass.seen.section && !pass.seen.lone_carriage_return && !in.read_failed())
        warn(pass, warning_kind::no_end_marker, in.input_ended_on(), 0,
             pass.seen.near_end_marker
                 ? near_end_instead_warning(pass.seen.near_end_shown, pass.seen.near_end_line)
                 : no_end_marker_warning(in.last_line_unended() && !in.ended_at_ctrl_z() &&
                                         pass.last_placed_line == in.input_ended_on()));
    // A file whose records are all left out for their references places
    // nothing as it says; a failed read is told otherwise.
    const first_loss &loss = pass.seen.lost;
    if (pass.placed == 0 && pass.left_out == 0 && !in.read_failed())
        warn(pass, warning_kind::no_records, 0, 0,
             no_records_warning(cause_of_no_records(pass.seen),
                                {loss.kind, loss.line_no, loss.subject, loss.after_section}));
}
