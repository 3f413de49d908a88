#include "convert.h"

#include <cstdint>
#include <cstring>

#include "byte_words.h"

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

bool holds_star(std::string_view line)
{
    const char *s = line.data();
    std::size_t n = line.size();
    if (n < 8)
        return line.find(STARRED) != std::string_view::npos;
    for (std::size_t i = 0; i + 8 <= n; i += 8)
        if (bytes_equal(load_word(s + i), STARRED))
            return true;
    return bytes_equal(load_word(s + n - 8), STARRED) != 0;  // the last, partial word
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
    for (; end - p >= 8; p += 8)
        if (std::uint64_t spaces = bytes_equal(load_word(p), FIELD_SEPARATOR))
            return p + first_flagged(spaces);
    while (p != end && *p != FIELD_SEPARATOR)
        ++p;
    return p;
}

// Reads the integer value of the field at p and returns the field's end.
// The value: white space skipped, an optional sign, then the decimal
// digits up to the first other character (none gives 0), wrapping modulo
// 2^32 like 32-bit arithmetic but without signed overflow.
const char *read_value(const char *p, const char *end, std::int32_t &value)
{
    while (p != end && is_number_space(*p) && *p != FIELD_SEPARATOR)
        ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    std::uint32_t v = 0;
    if (end - p >= 8) {  // most numbers: their digits in one word
        std::uint64_t w = load_word(p);
        if (std::size_t count = leading_digits(w)) {
            v = digits_value(w, count);
            p += count;
        }
    }
    for (unsigned digit; p != end && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10; ++p)
        v = v * 10 + digit;
    value = static_cast<std::int32_t>(negative ? 0u - v : v);
    return skip_field(p, end);
}

std::uint32_t magnitude(std::int32_t v)
{
    std::uint32_t bits = static_cast<std::uint32_t>(v);
    return v < 0 ? 0u - bits : bits;
}

void convert_record(conversion &pass, std::string_view line)
{
    const char *p = line.data(), *end = p + line.size();
    p = skip_spaces(p, end);
    if (p != end && *p == LEFT_OUT_REF)
        return;
    std::int32_t x, y;
    p = skip_spaces(skip_field(p, end), end);
    if (p != end)
        p = skip_spaces(read_value(p, end, x), end);
    if (p == end) {  // no field 3
        if (!holds_only_space(line))
            pass.warn(pass.listener, pass.in_file.line_no, WARN_SHORT_RECORD);
        return;
    }
    read_value(p, end, y);
    // On the bottom side X is negated as a floating-point value would be:
    // 0 becomes negative zero, written "-0", and -2147483648 becomes
    // 2147483648. Sign and magnitude carry both exactly.
    bool x_negative = (x < 0) != (pass.side == SIDE_BOTTOM);
    put_record(pass.out_file, x_negative, magnitude(x), y < 0, magnitude(y));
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
        if (holds_star(line))
            continue;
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
