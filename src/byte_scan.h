// Generic primitives for looking at many bytes at a time: the bitmap of
// the bytes of a 64-byte chunk that equal a value or fall in a range, and
// word loads and stores with digit arithmetic on eight bytes at once.
// Which bytes matter to a placement file is said in formats.h, not here.
//
// With AVX2 (where a file is built for it) or SSE2 (every x86-64) the
// bitmaps come from vector compares; elsewhere from a plain loop that
// gives the same bits.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__AVX2__)
#include <immintrin.h>
#define ZIRK_VECTOR_ISA avx2
#elif defined(__SSE2__)
#include <emmintrin.h>
#define ZIRK_VECTOR_ISA sse2
#else
#define ZIRK_VECTOR_ISA bytewise
#endif

inline constexpr std::size_t CHUNK_BYTES = 64;

// What a file builds for its instruction set has names of that set's own,
// so that a file built for AVX2 never lends its copies of these functions
// to one built for the baseline.
inline namespace ZIRK_VECTOR_ISA {

// The bytes of one chunk, bit i of a bitmap standing for byte i.
struct chunk_bytes {
#if defined(__AVX2__)
    __m256i part[2];
#elif defined(__SSE2__)
    __m128i part[4];
#else
    unsigned char byte[CHUNK_BYTES];
#endif
};

// The portable forms, also the reference the vector forms are tested against.
inline std::uint64_t bytes_equal_bytewise(const char *p, unsigned char value)
{
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < CHUNK_BYTES; ++i)
        bits |= std::uint64_t{static_cast<unsigned char>(p[i]) == value} << i;
    return bits;
}

inline std::uint64_t bytes_in_range_bytewise(const char *p, unsigned char low, unsigned char high)
{
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < CHUNK_BYTES; ++i) {
        unsigned char b = static_cast<unsigned char>(p[i]);
        bits |= std::uint64_t{b >= low && b <= high} << i;
    }
    return bits;
}

#if defined(__AVX2__)

inline chunk_bytes load_chunk(const char *p)
{
    auto load = [](const char *at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at)); };
    return {{load(p), load(p + 32)}};
}

// One bit a byte from the top bits of two vectors of 0x00 or 0xff bytes.
template <typename Test>
inline std::uint64_t chunk_bitmap(const chunk_bytes &chunk, Test test)
{
    auto bits = [&](int i) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(test(chunk.part[i]))));
    };
    return bits(0) | bits(1) << 32;
}

inline std::uint64_t bytes_equal(const chunk_bytes &chunk, unsigned char value)
{
    const __m256i v = _mm256_set1_epi8(static_cast<char>(value));
    return chunk_bitmap(chunk, [&](__m256i b) { return _mm256_cmpeq_epi8(b, v); });
}

// As for SSE2 below.
inline std::uint64_t bytes_in_range(const chunk_bytes &chunk, unsigned char low, unsigned char high)
{
    const __m256i from = _mm256_set1_epi8(static_cast<char>(low));
    const __m256i width = _mm256_set1_epi8(static_cast<char>(high - low));
    return chunk_bitmap(chunk, [&](__m256i b) {
        __m256i offset = _mm256_sub_epi8(b, from);
        return _mm256_cmpeq_epi8(_mm256_min_epu8(offset, width), offset);
    });
}

#elif defined(__SSE2__)

inline chunk_bytes load_chunk(const char *p)
{
    auto load = [](const char *at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at)); };
    return {{load(p), load(p + 16), load(p + 32), load(p + 48)}};
}

// One bit a byte from the top bits of four vectors of 0x00 or 0xff bytes.
template <typename Test>
inline std::uint64_t chunk_bitmap(const chunk_bytes &chunk, Test test)
{
    auto bits = [&](int i) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(test(chunk.part[i]))));
    };
    return bits(0) | bits(1) << 16 | bits(2) << 32 | bits(3) << 48;
}

inline std::uint64_t bytes_equal(const chunk_bytes &chunk, unsigned char value)
{
    const __m128i v = _mm_set1_epi8(static_cast<char>(value));
    return chunk_bitmap(chunk, [&](__m128i b) { return _mm_cmpeq_epi8(b, v); });
}

// A byte b is in [low, high] when b - low, taken unsigned, is at most
// high - low: the minimum of the two is then b - low itself.
inline std::uint64_t bytes_in_range(const chunk_bytes &chunk, unsigned char low, unsigned char high)
{
    const __m128i from = _mm_set1_epi8(static_cast<char>(low));
    const __m128i width = _mm_set1_epi8(static_cast<char>(high - low));
    return chunk_bitmap(chunk, [&](__m128i b) {
        __m128i offset = _mm_sub_epi8(b, from);
        return _mm_cmpeq_epi8(_mm_min_epu8(offset, width), offset);
    });
}

#else

inline chunk_bytes load_chunk(const char *p)
{
    chunk_bytes chunk;
    std::memcpy(chunk.byte, p, CHUNK_BYTES);
    return chunk;
}

inline std::uint64_t bytes_equal(const chunk_bytes &chunk, unsigned char value)
{
    return bytes_equal_bytewise(reinterpret_cast<const char *>(chunk.byte), value);
}

inline std::uint64_t bytes_in_range(const chunk_bytes &chunk, unsigned char low, unsigned char high)
{
    return bytes_in_range_bytewise(reinterpret_cast<const char *>(chunk.byte), low, high);
}

#endif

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

// Bits bit to bit + 56 (at least) of a bitmap stored with store_word, one
// word after the other: a load at any bit, not only at a word's start.
inline std::uint64_t load_bits(const char *bitmap, std::size_t bit)
{
    return load_word(bitmap + bit / 8) >> (bit % 8);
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

}  // inline namespace ZIRK_VECTOR_ISA
