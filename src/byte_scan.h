// Generic primitives for looking at many bytes at a time: the bitmap of
// the bytes of a 64-byte chunk that equal a value or fall in a range, and
// word loads and stores with digit arithmetic on eight bytes at once.
// Which bytes matter to a placement file is said with the classification,
// not here.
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

// The bytes of one chunk, and the bytes of a chunk that pass a test: a
// mask, one 0xff or 0x00 byte for each, which masks combine with | and
// turn into a bitmap, bit i standing for byte i, only when stored or read.
struct chunk_bytes {
#if defined(__AVX2__)
    __m256i part[2];
#elif defined(__SSE2__)
    __m128i part[4];
#else
    unsigned char byte[CHUNK_BYTES];
#endif
};

struct chunk_mask {
#if defined(__AVX2__)
    __m256i part[2];
#elif defined(__SSE2__)
    __m128i part[4];
#else
    std::uint64_t bits;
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

inline std::uint64_t bytes_below_signed_bytewise(const char *p, signed char value)
{
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < CHUNK_BYTES; ++i)
        bits |= std::uint64_t{static_cast<signed char>(p[i]) < value} << i;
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

#if defined(__AVX2__) || defined(__SSE2__)

#if defined(__AVX2__)
using vector_bytes = __m256i;
inline vector_bytes load_vector(const char *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
inline vector_bytes splat(unsigned char b) { return _mm256_set1_epi8(static_cast<char>(b)); }
inline vector_bytes equal(vector_bytes a, vector_bytes b) { return _mm256_cmpeq_epi8(a, b); }
inline vector_bytes signed_less(vector_bytes a, vector_bytes b) { return _mm256_cmpgt_epi8(b, a); }
inline vector_bytes add(vector_bytes a, vector_bytes b) { return _mm256_add_epi8(a, b); }
inline vector_bytes either(vector_bytes a, vector_bytes b) { return _mm256_or_si256(a, b); }
inline unsigned top_bits(vector_bytes v) { return static_cast<unsigned>(_mm256_movemask_epi8(v)); }
// The top bits of one part are stored as this many bytes of the bitmap.
using part_bits = std::uint32_t;
#else
using vector_bytes = __m128i;
inline vector_bytes load_vector(const char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline vector_bytes splat(unsigned char b) { return _mm_set1_epi8(static_cast<char>(b)); }
inline vector_bytes equal(vector_bytes a, vector_bytes b) { return _mm_cmpeq_epi8(a, b); }
inline vector_bytes signed_less(vector_bytes a, vector_bytes b) { return _mm_cmplt_epi8(a, b); }
inline vector_bytes add(vector_bytes a, vector_bytes b) { return _mm_add_epi8(a, b); }
inline vector_bytes either(vector_bytes a, vector_bytes b) { return _mm_or_si128(a, b); }
inline unsigned top_bits(vector_bytes v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
using part_bits = std::uint16_t;
#endif

inline constexpr std::size_t CHUNK_PARTS = sizeof(chunk_bytes) / sizeof(vector_bytes);
inline constexpr std::size_t PART_BYTES = CHUNK_BYTES / CHUNK_PARTS;

inline chunk_bytes load_chunk(const char *p)
{
    chunk_bytes chunk;
    for (std::size_t i = 0; i < CHUNK_PARTS; ++i)
        chunk.part[i] = load_vector(p + i * PART_BYTES);
    return chunk;
}

// The mask of test applied to each part of the chunk.
template <typename Test>
inline chunk_mask each_part(const chunk_bytes &chunk, Test test)
{
    chunk_mask mask;
    for (std::size_t i = 0; i < CHUNK_PARTS; ++i)
        mask.part[i] = test(chunk.part[i]);
    return mask;
}

inline chunk_mask bytes_equal(const chunk_bytes &chunk, unsigned char value)
{
    const vector_bytes v = splat(value);
    return each_part(chunk, [&](vector_bytes b) { return equal(b, v); });
}

// The bytes below value, taken as signed: those from 0x80 on are below 0.
inline chunk_mask bytes_below_signed(const chunk_bytes &chunk, signed char value)
{
    const vector_bytes v = splat(static_cast<unsigned char>(value));
    return each_part(chunk, [&](vector_bytes b) { return signed_less(b, v); });
}

// A byte b is in [low, high] when b - low, taken unsigned, is at most
// high - low: moved down by 0x80 so that a signed compare tells it, b - low
// + 0x80 is then below high - low + 0x81. The range is not all 256 bytes.
inline chunk_mask bytes_in_range(const chunk_bytes &chunk, unsigned char low, unsigned char high)
{
    const vector_bytes shift = splat(static_cast<unsigned char>(0x80 - low));
    const vector_bytes limit = splat(static_cast<unsigned char>(high - low + 0x81));
    return each_part(chunk, [&](vector_bytes b) { return signed_less(add(b, shift), limit); });
}

inline chunk_mask operator|(const chunk_mask &a, const chunk_mask &b)
{
    chunk_mask mask;
    for (std::size_t i = 0; i < CHUNK_PARTS; ++i)
        mask.part[i] = either(a.part[i], b.part[i]);
    return mask;
}

inline std::uint64_t bitmap(const chunk_mask &mask)
{
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < CHUNK_PARTS; ++i)
        bits |= std::uint64_t{top_bits(mask.part[i])} << (i * PART_BYTES);
    return bits;
}

// Stores the mask's bitmap at p as store_word would, a part at a time.
inline void store_bitmap(char *p, const chunk_mask &mask)
{
    static_assert(std::endian::native == std::endian::little);  // as x86 is
    for (std::size_t i = 0; i < CHUNK_PARTS; ++i) {
        const auto bits = static_cast<part_bits>(top_bits(mask.part[i]));
        std::memcpy(p + i * sizeof bits, &bits, sizeof bits);
    }
}

#else

inline chunk_bytes load_chunk(const char *p)
{
    chunk_bytes chunk;
    std::memcpy(chunk.byte, p, CHUNK_BYTES);
    return chunk;
}

inline chunk_mask bytes_equal(const chunk_bytes &chunk, unsigned char value)
{
    return {bytes_equal_bytewise(reinterpret_cast<const char *>(chunk.byte), value)};
}

inline chunk_mask bytes_below_signed(const chunk_bytes &chunk, signed char value)
{
    return {bytes_below_signed_bytewise(reinterpret_cast<const char *>(chunk.byte), value)};
}

inline chunk_mask bytes_in_range(const chunk_bytes &chunk, unsigned char low, unsigned char high)
{
    return {bytes_in_range_bytewise(reinterpret_cast<const char *>(chunk.byte), low, high)};
}

inline chunk_mask operator|(const chunk_mask &a, const chunk_mask &b)
{
    return {a.bits | b.bits};
}

inline std::uint64_t bitmap(const chunk_mask &mask)
{
    return mask.bits;
}

#endif

// Copies 16 bytes, which may overlap nothing, in one load and one store.
inline void copy_16_bytes(char *to, const char *from)
{
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_loadu_si128(reinterpret_cast<const __m128i *>(from)));
#else
    std::memcpy(to, from, 16);
#endif
}

// The index of the lowest set bit of bits, 64 when none is: with BMI1 the
// instruction that gives that, else what the compiler makes of it.
inline std::size_t lowest_bit(std::uint64_t bits)
{
#if defined(__BMI__)
    return _tzcnt_u64(bits);
#else
    return static_cast<unsigned>(std::countr_zero(bits));
#endif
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

#if !defined(__AVX2__) && !defined(__SSE2__)
inline void store_bitmap(char *p, const chunk_mask &mask)
{
    store_word(p, mask.bits);
}
#endif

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
