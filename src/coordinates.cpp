// Reading a coordinate field: the usual field a word at a time, any other
// byte by byte.
#include "coordinates.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "byte_scan.h"
#include "classify_chunks.h"
#include "invisible_characters.h"

namespace {

// Whether a number's digits, digits of them, end the field's number where
// they stop at place at: at the field's end or white space, or at
// characters that show as a space or as nothing and are followed by
// either. Followed by more, they may stand inside the number as the user
// sees it ("2\xe2\x80\x8b000" looks like 2000, "20\xc2\xa0000" like
// 20 000), which is a change; but a no-break space after more than three
// digits, or before anything but three digits, separates the number from
// a field after it, as a space does ("2000\xc2\xa090").
bool number_ends_cleanly(std::string_view field, std::size_t digits, std::size_t at)
{
    joiner_kind kind = joiner_kind::control;
    if (const std::size_t n = invisible_character_at(field, at, &kind); n != 0 && kind == joiner_kind::no_break_space) {
        const std::string_view after = field.substr(at + n);
        const bool group = digits <= 3 && after.size() >= 3 &&
                           std::all_of(after.begin(), after.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }) &&
                           (after.size() == 3 || !(after[3] >= '0' && after[3] <= '9'));
        if (!group)
            return true;
    }
    // Each such character begins with a byte from 0x80 on.
    for (std::size_t n; at < field.size() && static_cast<unsigned char>(field[at]) >= 0x80 &&
                        (n = invisible_character_at(field, at)) != 0;)
        at += n;
    return at == field.size() || is_white_space(field[at]);
}

// Whether the field holds only zeros from place at up to where its number
// ends cleanly.
bool zeros_to_end(std::string_view field, std::size_t at)
{
    while (at < field.size() && field[at] == '0')
        ++at;
    return number_ends_cleanly(field, 4, at);
}

}  // namespace

coordinate read_coordinate(std::string_view field)
{
    std::size_t i = 0;
    while (i < field.size() && is_white_space(field[i]))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    const std::size_t digits = i;
    // The digits' value modulo 2^32, as 32-bit arithmetic gives it without
    // signed overflow, and whether it is outside the range: any magnitude
    // past 2^32 stands for all.
    std::uint32_t wrapped = 0;
    constexpr std::uint64_t beyond = std::uint64_t{1} << 32;
    std::uint64_t magnitude = 0;
    for (unsigned digit; i < field.size() && (digit = static_cast<unsigned char>(field[i]) - unsigned{'0'}) < 10;
         ++i) {
        wrapped = wrapped * 10 + digit;
        magnitude = std::min(magnitude * 10 + digit, beyond);
    }
    const std::uint32_t bits = negative ? 0u - wrapped : wrapped;
    const auto value = static_cast<coordinate_value>(bits);
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<coordinate_value>::max());
    const coordinate_change change = i == digits                        ? coordinate_change::no_number
                                     : magnitude > most + negative      ? coordinate_change::wraps
                                     : !number_ends_cleanly(field, i - digits, i) ? coordinate_change::ends_early
                                                                        : coordinate_change::none;
    const bool fraction = i != digits && i + 1 < field.size() && (field[i] == '.' || field[i] == ',') &&
                          field[i + 1] >= '0' && field[i + 1] <= '9';
    // A decimal point and zeros or nothing up to the field's end or white
    // space give the value the digits before them do: the read changes
    // nothing. A comma and zeros may be a thousands separator, which is a
    // change.
    if (change == coordinate_change::ends_early && field[i] == '.' && zeros_to_end(field, i + 1))
        return {integer_text(value < 0, value < 0 ? 0u - bits : bits), value, coordinate_change::none, false};
    return {integer_text(value < 0, value < 0 ? 0u - bits : bits), value, change, fraction};
}

bool is_number(std::string_view field)
{
    std::size_t i = field.starts_with('+') || field.starts_with('-');
    const std::size_t digits = i;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9')
        ++i;
    if (i == digits)
        return false;
    if (i < field.size() && field[i] == '.')
        while (++i < field.size() && field[i] >= '0' && field[i] <= '9') {
        }
    return i == field.size();
}

bool read_usual_coordinate(std::string_view field, coordinate &read)
{
    const char *p = field.data();
    const bool minus = *p == '-';
    const std::size_t sign = minus || *p == '+';
    const std::uint64_t w = load_word(p + sign);
    const std::size_t count = leading_digits(w);
    if (count == 0 || count == 8 || sign + count != field.size())
        return false;
    std::int32_t magnitude = 0;
    for (std::size_t i = sign; i < field.size(); ++i)
        magnitude = magnitude * 10 + (p[i] - '0');
    read.value = minus ? -magnitude : magnitude;
    read.change = coordinate_change::none;
    read.fraction = false;
    if (p[sign] != '0') {  // as good as every coordinate: nothing to strip
        read.text = {w, 0, count, minus};
        return true;
    }
    const std::uint64_t in_number = (std::uint64_t{1} << (8 * count)) - 1;
    const std::size_t zeros = first_nonzero_digit(w, in_number);
    if (zeros == count)  // the value 0, which has no sign
        read.text = {'0', 0, 1, false};
    else
        read.text = {w >> (8 * zeros), 0, count - zeros, minus};
    return true;
}
