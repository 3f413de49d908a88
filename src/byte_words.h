// Looking at eight bytes at a time: the sweeps over a line that find its
// end or a star do a word per step instead of a byte.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

inline constexpr std::uint64_t BYTE_ONES = 0x0101010101010101u;
inline constexpr std::uint64_t BYTE_HIGHS = 0x8080808080808080u;

// The eight bytes at s, the first in the lowest bits.
inline std::uint64_t load_word(const char *s)
{
    std::uint64_t w;
    std::memcpy(&w, s, sizeof w);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    return w;
}

// The high bit of each byte below limit (at most 0x80) is set. Subtracting
// may borrow into the bytes after a flagged one, so only the lowest flag
// is exact: enough to tell whether and where such a byte first stands.
inline std::uint64_t bytes_below(std::uint64_t w, unsigned char limit)
{
    return (w - limit * BYTE_ONES) & ~w & BYTE_HIGHS;
}

inline std::uint64_t bytes_equal(std::uint64_t w, char c)
{
    return bytes_below(w ^ (static_cast<unsigned char>(c) * BYTE_ONES), 1);
}

// Position of the byte whose flag is the lowest one set in mask.
inline std::size_t first_flagged(std::uint64_t mask)
{
    return static_cast<std::size_t>(std::countr_zero(mask)) / 8;
}

// Index of the first byte in w that is not a decimal digit, or 8: the
// digits are the bytes whose high nibble is 3 and whose low nibble stays
// below 10, which adding 6 tells. A carry out of that addition only starts
// at a byte that is no digit, so the first flagged byte is exact.
inline std::size_t leading_digits(std::uint64_t w)
{
    constexpr std::uint64_t high_nibbles = 0xf0 * BYTE_ONES, digit_high = 0x30 * BYTE_ONES;
    std::uint64_t not_digit = ((w & high_nibbles) ^ digit_high) | (((w + 6 * BYTE_ONES) & high_nibbles) ^ digit_high);
    return not_digit == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(not_digit)) / 8;
}

// The value of the first count (1 to 8) bytes of w, all decimal digits.
// The digits are moved to the top, so that the bytes dropped below count
// as leading zeros, and then joined in pairs, fours and eights.
inline std::uint32_t digits_value(std::uint64_t w, std::size_t count)
{
    std::uint64_t d = (w & (0x0f * BYTE_ONES)) << (8 * (8 - count));
    d = ((d * 10) + (d >> 8)) & 0x00ff00ff00ff00ffu;
    d = ((d * 100) + (d >> 16)) & 0x0000ffff0000ffffu;
    d = ((d * 10000) + (d >> 32)) & 0xffffffffu;
    return static_cast<std::uint32_t>(d);
}
