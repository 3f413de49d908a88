#include "convert.h"

#include <cstdint>
#include <cstring>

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

// Cuts the next field off the front of rest: skips the spaces before it and
// returns everything up to the next space. Empty when no field is left.
std::string_view next_field(std::string_view &rest)
{
    std::size_t start = rest.find_first_not_of(FIELD_SEPARATOR);
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    std::size_t stop = rest.find(FIELD_SEPARATOR);
    std::string_view field = rest.substr(0, stop);
    rest.remove_prefix(field.size());
    return field;
}

// A field's integer value: white space skipped, an optional sign, then the
// decimal digits up to the first other character (none gives 0). The value
// wraps modulo 2^32 like 32-bit arithmetic, without signed overflow.
std::int32_t field_value(std::string_view field)
{
    std::size_t i = 0;
    while (i < field.size() && is_number_space(field[i]))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    std::uint32_t value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
        value = value * 10 + static_cast<std::uint32_t>(field[i] - '0');
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

std::uint32_t magnitude(std::int32_t v)
{
    std::uint32_t bits = static_cast<std::uint32_t>(v);
    return v < 0 ? 0u - bits : bits;
}

void convert_record(conversion &pass, std::string_view line)
{
    std::string_view rest = line;
    std::string_view ref = next_field(rest);
    if (!ref.empty() && ref[0] == LEFT_OUT_REF)
        return;
    std::string_view x_field = next_field(rest);
    std::string_view y_field = next_field(rest);
    if (y_field.empty()) {
        if (!holds_only_space(line))
            pass.warn(pass.listener, pass.in_file.line_no, WARN_SHORT_RECORD);
        return;
    }
    std::int32_t x = field_value(x_field);
    std::int32_t y = field_value(y_field);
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
        if (line.find(STARRED) != std::string_view::npos)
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
