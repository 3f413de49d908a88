#include "convert.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "byte_scan.h"
#include "usual_records.h"
#include "warnings.h"

namespace {

// The white space skipped before a number: tab, LF, VT, FF, CR and space.
bool is_number_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool holds_only_space(std::string_view text)
{
    for (char c : text)
        if (!is_number_space(c))
            return false;
    return true;
}

// The integer value of the field [p, end): white space skipped, an
// optional sign, then the decimal digits up to the first other character
// (none gives 0), wrapping modulo 2^32 like 32-bit arithmetic but without
// signed overflow.
std::int32_t field_value(const char *p, const char *end)
{
    while (p != end && is_number_space(*p))
        ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    std::uint32_t v = 0;
    for (unsigned digit; p != end && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10; ++p)
        v = v * 10 + digit;
    return static_cast<std::int32_t>(negative ? 0u - v : v);
}

// The text of the value of the field [p, end): "-" for a negative value.
// Negating it for the bottom side is flipping that sign, as for a
// floating-point value: 0 becomes negative zero, written "-0", and
// -2147483648 becomes 2147483648.
number_text coordinate_text(const char *p, const char *end)
{
    std::int32_t v = field_value(p, end);
    std::uint32_t bits = static_cast<std::uint32_t>(v);
    return integer_text(v < 0, v < 0 ? 0u - bits : bits);
}

// The same text for the usual field, a sign or none and one to seven
// digits, taken from the field itself: its digits without the leading
// zeros. Returns false for any other field. p may be looked at eight bytes
// past its sign; the digits end inside the text or at the byte after it,
// which is no digit.
bool quick_coordinate_text(const char *p, number_text &text)
{
    bool minus = *p == '-';
    const char *digits = p + (minus || *p == '+');
    std::uint64_t w = load_word(digits);
    std::size_t count = leading_digits(w);
    if (count == 0 || count == 8)
        return false;
    if (*digits != '0') {  // as good as every coordinate: nothing to strip
        text = {w, 0, count, minus};
        return true;
    }
    std::uint64_t in_number = (std::uint64_t{1} << (8 * count)) - 1;
    std::size_t zeros = first_nonzero_digit(w, in_number);
    if (zeros == count)  // the value 0, which has no sign
        text = {'0', 0, 1, false};
    else
        text = {w >> (8 * zeros), 0, count - zeros, minus};
    return true;
}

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

// The first three fields of a record line, split byte by byte over the
// text and the line feed that ended it, which belongs to the last field: a
// record ending in a space has a third field made of its line feed. Gives
// how many there are, each field cut to the text.
std::size_t first_fields(const placement_line &line, std::string_view (&fields)[3])
{
    const std::string_view text = line.text;
    const std::size_t size = text.size(), end = size + line.ends_line;
    auto separator_at = [&](std::size_t i) { return i < size && separates_fields(text[i]); };
    std::size_t i = 0, count = 0;
    for (std::string_view &field : fields) {
        while (i != end && separator_at(i))
            ++i;
        if (i == end)
            break;
        const std::size_t start = i;
        while (i != end && !separator_at(i))
            ++i;
        field = text.substr(start, std::min(i, size) - start);
        ++count;
    }
    return count;
}

}  // namespace

record read_record_bytewise(const placement_line &line)
{
    std::string_view fields[3];
    const std::size_t count = first_fields(line, fields);
    if (count != 0 && fields[0].starts_with(LEFT_OUT_REF))
        return {record_kind::left_out, {}, {}, {}, {}, nullptr, 0};
    if (count < 3)
        return {holds_only_space(line.text) ? record_kind::blank : record_kind::too_few_fields, {}, {}, {}, {}, nullptr,
                0};
    auto value_text = [](std::string_view field) { return coordinate_text(field.data(), field.data() + field.size()); };
    return {record_kind::placed, value_text(fields[1]), value_text(fields[2]), fields[1], fields[2], nullptr, 0};
}

namespace {

// Whether a section line begins with "$". Its first byte is there to look
// at even when the text is empty, and is then no "$".
[[gnu::always_inline]] inline bool ends_section(const placement_line &line)
{
    return line.text.data()[0] == SECTION_END;
}

// The run of usual records, in the build the processor allows.
[[gnu::noinline]] void convert_run(const stretch_view &view, usual_run &run, std::size_t run_end, bool bottom)
{
#if ZIRK_AVX2_DISPATCH
    if (pass_avx2_usable())
        return convert_usual_run_avx2(view, run, run_end, bottom);
#endif
    convert_usual_run(view, run, run_end, bottom);
}

// The first look at a record line, the usual record's text kept in r.
[[gnu::always_inline]] inline first_look look_at_line(const placement_line &line, record &r)
{
    auto x_found = [&](bool x_negative, const char *span) {
        r.x.negative = x_negative;
        r.span = span;
    };
    std::size_t span_size;
    const first_look look =
        look_at_record(line.text.data(), line.text.size(), line.spaces, line.digits, x_found, span_size);
    if (look == first_look::usual) {
        r.kind = record_kind::placed;
        r.span_size = span_size;
    }
    return look;
}

// A record that look_at_record leaves to others: a text shorter than a
// chunk has where its fields stand from its bitmap of spaces, and its
// usual coordinates taken without a byte loop; anything else is read byte
// by byte.
[[gnu::noinline]] record read_other_record(placement_line line)
{
    const std::size_t size = line.text.size();
    if (size >= CHUNK_BYTES)
        return read_record_bytewise(line);
    const char *p = line.text.data();
    const std::uint64_t in_field = ~line.spaces & ((std::uint64_t{1} << size) - 1);
    std::uint64_t starts = in_field & ~(in_field << 1);
    const std::uint64_t ends = ~in_field & (in_field << 1);  // one past each field

    std::size_t field[3];
    for (std::size_t &f : field) {
        if (starts == 0)  // fewer than three fields in the text
            return read_record_bytewise(line);
        f = lowest_bit(starts);
        starts &= starts - 1;
        if (&f == field && p[f] == LEFT_OUT_REF)
            return {record_kind::left_out, {}, {}, {}, {}, nullptr, 0};
    }
    auto field_at = [&](std::size_t f) {
        return line.text.substr(f, lowest_bit(ends & (~std::uint64_t{0} << f)) - f);
    };
    auto coordinate = [&](std::size_t f) {
        number_text text;
        if (quick_coordinate_text(p + f, text))
            return text;
        const std::string_view written = field_at(f);
        return coordinate_text(written.data(), written.data() + written.size());
    };
    return {record_kind::placed, coordinate(field[1]), coordinate(field[2]), field_at(field[1]), field_at(field[2]),
            nullptr, 0};
}

void warn(conversion &pass, warning_kind kind, unsigned long line_no, std::string_view text)
{
    pass.warn(pass.listener, kind, line_no, text);
}

// The reader's notes on a line's bytes, each told once a file.
void tell_line_flags(conversion &pass, const placement_line &line)
{
    struct note {
        unsigned flag;
        warning_kind kind;
        const char *text;
    };
    static constexpr note notes[] = {
        {LINE_BOM_UTF8, warning_kind::byte_order_mark, WARN_BOM_UTF8},
        {LINE_BOM_UTF16, warning_kind::byte_order_mark, WARN_BOM_UTF16},
        {LINE_LONE_CR, warning_kind::lone_carriage_return, WARN_LONE_CR},
        {LINE_NUL, warning_kind::nul_byte, WARN_NUL},
    };
    for (const note &n : notes)
        if ((line.flags & n.flag) != 0 && (pass.seen & n.flag) == 0)
            warn(pass, n.kind, line.number, n.text);
    pass.seen |= line.flags;
}

// A line whose rest after its first MAX_LINE_CHARS characters is used as
// a record, a marker or a section's end: told once for the line.
void tell_long_line(conversion &pass, const placement_line &line)
{
    if ((line.flags & LINE_CONTINUES) == 0 || pass.long_line_told == line.number)
        return;
    pass.long_line_told = line.number;
    warn(pass, warning_kind::long_line, line.number, WARN_LONG_LINE);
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
            warn(pass, warning_kind::near_marker, line.number,
                 quoted(text.substr(0, lead + marker.size())).append(WARN_NEAR_MARKER));
        }
        return;
    }
}

// A coordinate field that the file's rules read otherwise than it is
// written: no number at all, a number outside the 32-bit range, or a
// number that ends before the field does.
std::string check_coordinate(conversion &pass, unsigned long line_no, const char *axis, std::string_view field)
{
    std::size_t i = 0;
    while (i < field.size() && is_number_space(field[i]))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    const std::size_t digits = i;
    constexpr std::uint64_t beyond = std::uint64_t{1} << 32;  // any magnitude past the range
    std::uint64_t magnitude = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
        magnitude = std::min(magnitude * 10 + static_cast<unsigned>(field[i] - '0'), beyond);
    auto value_read = [&] { return std::to_string(field_value(field.data(), field.data() + field.size())); };
    std::string text;
    warning_kind kind;
    if (i == digits) {
        kind = warning_kind::no_number;
        text = axis + quoted(field).append(WARN_NO_NUMBER);
    } else if (magnitude > (negative ? 2147483648u : 2147483647u)) {
        kind = warning_kind::number_wraps;
        text = axis + quoted(field).append(WARN_WRAPS).append(value_read());
    } else if (i < field.size()) {
        kind = warning_kind::number_ends_early;
        text = axis + quoted(field).append(WARN_READ_AS).append(value_read());
    } else {
        return text;
    }
    warn(pass, kind, line_no, text);
    return text;
}

// The value of a coordinate read from the field as the script writes it:
// negated on the bottom side, as the floating-point value it is there.
double script_value(std::string_view field, bool negate)
{
    const double value = field_value(field.data(), field.data() + field.size());
    return negate ? -value : value;
}

// A record left out for its reference, drawn where its X and Y would be.
void draw_left_out(conversion &pass, const placement_line &line, bool bottom)
{
    const side_kind side = bottom ? SIDE_BOTTOM : SIDE_TOP;
    std::string_view fields[3];
    if (first_fields(line, fields) < 3)
        count_left_out(*pass.picture, side);
    else
        add_mark(*pass.picture, side, mark_kind::left_out, script_value(fields[1], bottom),
                 script_value(fields[2], false), fields[0], line.number, {});
}

// A section line: true when it ends the section. Otherwise its record, if
// it gives one, goes to the script, X negated on the bottom side.
[[gnu::noinline]] bool convert_line(conversion &pass, const placement_line &line, bool bottom)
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
    const side_kind side = bottom ? SIDE_BOTTOM : SIDE_TOP;
    auto reference = [&] {
        std::string_view fields[3];
        first_fields(line, fields);
        return fields[0];
    };
    record r;
    switch (look_at_line(line, r)) {
    case first_look::left_out:
        if (pass.picture)
            draw_left_out(pass, line, bottom);
        return false;
    case first_look::usual:
        tell_long_line(pass, line);
        put_usual_record(pass.out_file, r.x.negative != bottom, r.span, r.span_size);
        ++pass.placed;
        if (pass.picture) {
            const std::string_view span(r.span, r.span_size);
            const std::string_view x_digits = span.substr(0, span.find(' ')), y = span.substr(x_digits.size() + 1);
            const double x = script_value(x_digits, false);
            add_mark(*pass.picture, side, mark_kind::placed, r.x.negative != bottom ? -x : x, script_value(y, false),
                     reference(), line.number, {});
        }
        return false;
    case first_look::other:
        break;
    }
    r = read_other_record(line);
    if (r.kind == record_kind::placed) {
        std::string note = check_coordinate(pass, line.number, "X ", r.x_field);
        const std::string y_note = check_coordinate(pass, line.number, "Y ", r.y_field);
        note.append(note.empty() || y_note.empty() ? "" : "; ").append(y_note);
        tell_long_line(pass, line);
        r.x.negative ^= bottom;
        put_record(pass.out_file, r.x, r.y);
        ++pass.placed;
        if (pass.picture)
            add_mark(*pass.picture, side, note.empty() ? mark_kind::placed : mark_kind::warned,
                     script_value(r.x_field, bottom), script_value(r.y_field, false), reference(), line.number, note);
    } else if (r.kind == record_kind::too_few_fields) {
        warn(pass, warning_kind::short_record, line.number, WARN_SHORT_RECORD);
        if (pass.picture)
            count_warning(*pass.picture, side);
    } else if (r.kind == record_kind::left_out && pass.picture) {
        draw_left_out(pass, line, bottom);
    }
    return false;
}

// What most likely kept a file from placing anything.
const char *cause_of_no_records(unsigned seen)
{
    if (seen & LINE_BOM_UTF16)
        return CAUSE_UTF16;
    if (seen & LINE_LONE_CR)
        return CAUSE_LONE_CR;
    if (seen & LINE_NUL)
        return CAUSE_NUL;
    if (seen & SEEN_NEAR_MARKER)
        return CAUSE_NEAR_MARKER;
    if ((seen & LINE_BOM_UTF8) && !(seen & SEEN_SECTION))
        return CAUSE_BOM;
    if (!(seen & SEEN_SECTION))
        return CAUSE_NO_SECTION;
    return CAUSE_NO_RECORD;
}

}  // namespace

record read_record(const placement_line &line)
{
    record r{};
    switch (look_at_line(line, r)) {
    case first_look::left_out:
        return {record_kind::left_out, {}, {}, {}, {}, nullptr, 0};
    case first_look::usual:
        return r;
    case first_look::other:
        break;
    }
    return read_other_record(line);
}

section_end convert_section(conversion &pass, side_kind side)
{
    line_reader &in = pass.in_file;
    script_writer &out = pass.out_file;
    put_text(out, SECTION_START);
    const bool bottom = side == SIDE_BOTTOM;
    if (pass.picture) {  // every line is drawn as well, one at a time
        placement_line line;
        while (read_line(in, line))
            if (convert_line(pass, line, bottom))
                return {marker_kind(line.text), line.number};
        return {section_end_kind::end_of_input, 0};
    }
    for (;;) {
        if (out.block_size - out.used < RECORD_ROOM)
            flush_script(out);
        if (stretch_view view; view_stretch(in, view)) {
            // The usual records of a run of common lines go straight to
            // the block; the run stops where the block's room could run
            // out, as a usual record's script line is at most twice as long
            // as its own line, and at any other line, which is read below.
            const std::size_t room = out.block_size - RECORD_ROOM - out.used;
            const std::size_t run_end = std::min(STRETCH_BYTES, view.at + room / 2 + 1);
            usual_run run = {view.at, 0, 0, out.block + out.used};
            convert_run(view, run, run_end, bottom);
            read_up_to(in, run.at, run.lines);
            out.used = static_cast<std::size_t>(run.to - out.block);
            pass.placed += run.placed;
            if (run.at >= run_end)
                continue;
        }
        placement_line other;
        if (!read_line(in, other))
            return {section_end_kind::end_of_input, 0};
        if (convert_line(pass, other, bottom))
            return {marker_kind(other.text), other.number};
    }
}

void scan(conversion &pass)
{
    // A side marker opens its section, and the line that ends the section
    // is examined only for the markers the scan tests after that side's:
    // the bottom and end markers after a top section, the end marker after
    // a bottom one. A side marker there that is not examined opens nothing.
    auto open_section = [&](side_kind side) {
        pass.seen |= SEEN_SECTION;
        if (pass.picture)
            pass.picture->sides[side].opened = true;
        put_text(pass.out_file, SIDE_PREAMBLE[side]);
        section_end last = convert_section(pass, side);
        if (last.kind == section_end_kind::top_marker)
            warn(pass, warning_kind::top_not_opened, last.line_no, WARN_TOP_NOT_OPENED);
        else if (last.kind == section_end_kind::bottom_marker && side == SIDE_BOTTOM)
            warn(pass, warning_kind::bottom_not_opened, last.line_no, WARN_BOTTOM_NOT_OPENED);
        return last.kind;
    };

    put_text(pass.out_file, SCRIPT_HEADER);
    placement_line line;
    while (read_line(pass.in_file, line)) {
        if (line.flags != 0)
            tell_line_flags(pass, line);
        section_end_kind kind = marker_kind(line.text);
        if (kind == section_end_kind::other)
            tell_near_marker(pass, line);
        else
            tell_long_line(pass, line);
        if (kind == section_end_kind::top_marker)
            kind = open_section(SIDE_TOP);
        if (kind == section_end_kind::bottom_marker)
            kind = open_section(SIDE_BOTTOM);
        if (kind == section_end_kind::end_marker || kind == section_end_kind::end_of_input)
            break;
    }
    put_text(pass.out_file, SCRIPT_FOOTER);
    if (pass.placed == 0 && pass.in_file.read_error == 0)  // a failed read is told otherwise
        warn(pass, warning_kind::no_records, 0, std::string(WARN_NO_RECORDS).append(cause_of_no_records(pass.seen)));
}
