#include "convert.h"

#include <bit>
#include <cstdint>

#include "byte_scan.h"

namespace {

bool starts_with_marker(std::string_view line, std::string_view marker)
{
    return line.substr(0, marker.size()) == marker;
}

// The white space skipped before a number: tab, LF, VT, FF, CR and space.
bool is_number_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool holds_only_space(std::string_view line)
{
    for (char c : line)
        if (!is_number_space(c))
            return false;
    return true;
}

// A record is read left to right with a cursor p below end. Fields are
// separated by runs of spaces, and only by spaces.

const char *skip_spaces(const char *p, const char *end)
{
    while (p != end && *p == FIELD_SEPARATOR)
        ++p;
    return p;
}

const char *skip_field(const char *p, const char *end)
{
    while (p != end && *p != FIELD_SEPARATOR)
        ++p;
    return p;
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

std::uint32_t magnitude(std::int32_t v)
{
    std::uint32_t bits = static_cast<std::uint32_t>(v);
    return v < 0 ? 0u - bits : bits;
}

// The text of a coordinate read from the field [p, end), negated when
// negate is set. Negation is that of a floating-point value: 0 becomes
// negative zero, written "-0", and -2147483648 becomes 2147483648.
number_text coordinate_text(const char *p, const char *end, bool negate)
{
    std::int32_t v = field_value(p, end);
    return integer_text((v < 0) != negate, magnitude(v));
}

// The same text for the usual field, a sign or none and one to seven
// digits, taken from the field itself: its digits without the leading
// zeros. Returns false for any other field. p may be looked at eight bytes
// past its sign; the digits end inside the line or at the NUL after it.
inline bool quick_coordinate_text(const char *p, bool negate, number_text &text)
{
    bool minus = *p == '-';
    const char *digits = p + (minus || *p == '+');
    std::uint64_t w = load_word(digits);
    std::size_t count = leading_digits(w);
    if (count == 0 || count == 8)
        return false;
    if (*digits != '0') {  // as good as every coordinate: nothing to strip
        text = {w, 0, count, minus != negate};
        return true;
    }
    std::uint64_t in_number = (std::uint64_t{1} << (8 * count)) - 1;
    std::size_t zeros = first_nonzero_digit(w, in_number);
    if (zeros == count)  // the value 0: only negation makes it negative
        text = {'0', 0, 1, negate};
    else
        text = {w >> (8 * zeros), 0, count - zeros, minus != negate};
    return true;
}

// Any line of a section that holds no star and does not end it.
void convert_record(conversion &pass, std::string_view line)
{
    const char *p = line.data(), *end = p + line.size();
    p = skip_spaces(p, end);
    if (p != end && *p == LEFT_OUT_REF)
        return;
    const char *x_field = skip_spaces(skip_field(p, end), end);
    const char *x_end = skip_field(x_field, end);
    const char *y_field = skip_spaces(x_end, end);
    if (y_field == end) {  // no field 3
        if (!holds_only_space(line))
            pass.warn(pass.listener, pass.in_file.line_no, WARN_SHORT_RECORD);
        return;
    }
    put_record(pass.out_file, coordinate_text(x_field, x_end, pass.side == SIDE_BOTTOM),
               coordinate_text(y_field, skip_field(y_field, end), false));
}

// A line shorter than SCAN_WIDTH: where its fields stand comes from masks
// of its spaces, and its usual record is converted without a byte loop.
void convert_short_line(conversion &pass, std::string_view line)
{
    const char *p = line.data();
    const std::uint64_t live = (std::uint64_t{1} << line.size()) - 1;
    if (pass.in_file.line_stars & live)
        return;
    const std::uint64_t in_field = ~pass.in_file.line_spaces & live;
    std::uint64_t starts = in_field & ~(in_field << 1);
    const std::uint64_t ends = ~in_field & (in_field << 1);  // one past each field

    std::size_t field[3];
    for (std::size_t &f : field) {
        if (starts == 0)  // fewer than three fields
            return convert_record(pass, line);
        f = static_cast<std::size_t>(std::countr_zero(starts));
        starts &= starts - 1;
    }
    if (p[field[0]] == LEFT_OUT_REF)
        return;
    auto coordinate = [&](std::size_t f, bool negate) {
        number_text text;
        if (quick_coordinate_text(p + f, negate, text))
            return text;
        return coordinate_text(p + f, p + std::countr_zero(ends & (~std::uint64_t{0} << f)), negate);
    };
    put_record(pass.out_file, coordinate(field[1], pass.side == SIDE_BOTTOM), coordinate(field[2], false));
}

// A side section opened by the scan: its preamble, then its records.
void open_section(conversion &pass, side_kind side)
{
    put_text(pass.out_file, SIDE_PREAMBLE[side]);
    pass.side = side;
    convert_section(pass);

    // The line that ended the section is tested for the bottom marker only
    // after a top section; any other side marker there opens nothing.
    std::string_view last = pass.in_file.line;
    if (starts_with_marker(last, MARK_TOP))
        pass.warn(pass.listener, pass.in_file.line_no, WARN_TOP_NOT_OPENED);
    else if (side == SIDE_BOTTOM && starts_with_marker(last, MARK_BOTTOM))
        pass.warn(pass.listener, pass.in_file.line_no, WARN_BOTTOM_NOT_OPENED);
}

}  // namespace

void convert_section(conversion &pass)
{
    put_text(pass.out_file, SECTION_START);
    while (read_line(pass.in_file)) {
        std::string_view line = pass.in_file.line;
        if (!line.empty() && line[0] == SECTION_END)
            return;
        if (line.size() < SCAN_WIDTH)
            convert_short_line(pass, line);
        else if (line.find(STARRED) == std::string_view::npos)
            convert_record(pass, line);
    }
}

void scan(conversion &pass)
{
    put_text(pass.out_file, SCRIPT_HEADER);
    while (read_line(pass.in_file)) {
        if (starts_with_marker(pass.in_file.line, MARK_TOP))
            open_section(pass, SIDE_TOP);
        if (starts_with_marker(pass.in_file.line, MARK_BOTTOM))
            open_section(pass, SIDE_BOTTOM);
        if (starts_with_marker(pass.in_file.line, MARK_END))
            break;
    }
    put_text(pass.out_file, SCRIPT_FOOTER);
}
