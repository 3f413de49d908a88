// Looking at many bytes at a time: the sweeps that find a line's end and
// its fields take 64 bytes a step, and numbers are read eight digits a
// step. With SSE2 (every x86-64) the masks come from vector compares;
// elsewhere from a plain loop that gives the same bits.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formats.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline constexpr std::size_t SCAN_WIDTH = 64;

// Bit i of a mask stands for byte i of the SCAN_WIDTH bytes looked at.
struct byte_masks {
    // The bytes that keep a line off the common path: those below 0x20 (the
    // line feed, the carriage return, NUL, Ctrl-Z and the other control
    // characters) and the star, which marks a line the pass ignores.
    std::uint64_t stops;
    std::uint64_t spaces;
};

// The portable form, also the reference the vector form is tested against.
inline byte_masks byte_masks_bytewise(const char *p)
{
    byte_masks masks{0, 0};
    for (std::size_t i = 0; i < SCAN_WIDTH; ++i) {
        masks.stops |= std::uint64_t{static_cast<unsigned char>(p[i]) < 0x20 || p[i] == STARRED} << i;
        masks.spaces |= std::uint64_t{p[i] == FIELD_SEPARATOR} << i;
    }
    return masks;
}

#if defined(__SSE2__)

inline std::uint64_t gather_bits(__m128i b0, __m128i b1, __m128i b2, __m128i b3)
{
    auto bits = [](__m128i b) { return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(b))); };
    return bits(b0) | bits(b1) << 16 | bits(b2) << 32 | bits(b3) << 48;
}

inline __m128i load16(const char *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

inline byte_masks byte_masks_of(const char *p)
{
    const __m128i top = _mm_set1_epi8(0x1f), space = _mm_set1_epi8(FIELD_SEPARATOR), star = _mm_set1_epi8(STARRED);
    __m128i b0 = load16(p), b1 = load16(p + 16), b2 = load16(p + 32), b3 = load16(p + 48);
    auto equal = [](__m128i b, __m128i c) { return _mm_cmpeq_epi8(b, c); };
    auto stop = [&](__m128i b) { return _mm_or_si128(equal(_mm_min_epu8(b, top), b), equal(b, star)); };
    return {gather_bits(stop(b0), stop(b1), stop(b2), stop(b3)),
            gather_bits(equal(b0, space), equal(b1, space), equal(b2, space), equal(b3, space))};
}

#else

inline byte_masks byte_masks_of(const char *p) { return byte_masks_bytewise(p); }

#endif

// The masks of the SCAN_WIDTH bytes that start offset (below SCAN_WIDTH)
// bytes into those of here, cut from the masks of here and of the bytes
// right after them.
inline byte_masks byte_masks_from(const byte_masks &here, const byte_masks &after, std::size_t offset)
{
    auto cut = [&](std::uint64_t low, std::uint64_t high) { return (low >> offset) | (high << (63 - offset) << 1); };
    return {cut(here.stops, after.stops), cut(here.spaces, after.spaces)};
}

inline constexpr std::uint64_t BYTE_ONES = 0x0101010101010101u;

// The eight bytes at p, the first in the lowest bits.
inline std::uint64_t load_word(const char *p)
{
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    return w;
}

// Stores w at p, its lowest bits in the first byte.
inline void store_word(char *p, std::uint64_t w)
{
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    std::memcpy(p, &w, sizeof w);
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

// Index of the first byte other than "0" among the digits that in_number
// masks off in w, or the count of those digits when all are "0". The
// digits, less "0", are 0 to 9, and adding 0x7f sets the top bit of every
// one but 0 without carrying into the next.
inline std::size_t first_nonzero_digit(std::uint64_t w, std::uint64_t in_number)
{
    std::uint64_t values = w ^ ('0' * BYTE_ONES);
    std::uint64_t nonzero = (values + 0x7f * BYTE_ONES) & (0x80 * BYTE_ONES) & in_number;
    return nonzero == 0 ? static_cast<std::size_t>(std::popcount(in_number)) / 8
                        : static_cast<std::size_t>(std::countr_zero(nonzero)) / 8;
}

// The eight decimal digits of n (below 10^8) as byte values 0 to 9, the
// first digit in the lowest byte: n is split into two halves of four
// digits, each half into two pairs, each pair into two digits, every lane
// at once. Dividing by multiplying (5243 / 2^19 for 100, 103 / 2^10 for
// 10) is exact over the lanes' ranges, and no lane spills into the next.
inline std::uint64_t eight_digit_values(std::uint32_t n)
{
    std::uint64_t halves = (n / 10000) | std::uint64_t{n % 10000} << 32;
    std::uint64_t hundreds = ((halves * 5243) >> 19) & 0x0000007f0000007fu;
    std::uint64_t pairs = hundreds | (halves - hundreds * 100) << 16;
    std::uint64_t tens = ((pairs * 103) >> 10) & 0x000f000f000f000fu;
    return tens | (pairs - tens * 10) << 8;
}
