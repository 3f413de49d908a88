// The byte classes of a placement file that the reader marks, and the
// classification of a stretch of a block into their bitmaps, taken with
// the chunk primitives of the instruction set it is built for: it is a
// kernel, built once for each set the kernel table has.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_scan.h"
#include "formats.h"

// Whether byte c is a control byte: one below 0x20, as the line feed, the
// carriage return, NUL, Ctrl-Z and the tab are. The reader stops at each
// (stop_bytes), and one inside a field joins it to the next. DEL is
// none: the reader takes it as it takes a letter, and only where bytes are
// shown to the user is it escaped (is_shown_escaped).
inline constexpr unsigned char CONTROL_BYTES_END = 0x20;

// These tests and everything below have names of the instruction set's
// own (byte_scan.h), so that a kernel built for AVX2 keeps its copies.
inline namespace ZIRK_VECTOR_ISA {

constexpr bool is_control_byte(char c)
{
    return static_cast<unsigned char>(c) < CONTROL_BYTES_END;
}

// Whether an ASCII byte c is shown escaped where bytes are shown to the
// user, in a warning's quotes or in the picture: a control byte, or DEL.
constexpr bool is_shown_escaped(char c)
{
    return is_control_byte(c) || c == '\x7f';
}

// Whether byte c is white space: tab, LF, VT, FF, CR or space, the bytes
// skipped before a number and those a blank line holds.
constexpr bool is_white_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Whether byte c separates the fields of a record: the bytes space_bytes marks.
constexpr bool separates_fields(char c)
{
    return c == FIELD_SEPARATOR;
}

// Whether a section line is ignored, from the bitmap of the bytes star_bytes marks in it.
inline bool is_ignored_line(std::uint64_t stars)
{
    return stars != 0;
}

}  // inline namespace ZIRK_VECTOR_ISA

// One bit a byte of a stretch, stored a word a chunk with store_word, and
// a word to spare for load_bits. A common line holds no stop: no control
// character but its line end, and no star, so that it is never a line to
// ignore; its spaces and digits are where its fields and numbers stand.
template <std::size_t chunks>
struct stretch_bitmaps {
    static constexpr std::size_t CHUNKS = chunks;
    char stops[(chunks + 1) * 8] = {};
    char spaces[(chunks + 1) * 8] = {};
    char digits[(chunks + 1) * 8] = {};
};

// The bitmaps are taken for this many chunks of the block at a time.
inline constexpr std::size_t STRETCH_CHUNKS = 256;
inline constexpr std::size_t STRETCH_BYTES = STRETCH_CHUNKS * CHUNK_BYTES;

// The bitmaps the reader keeps: those of a stretch's chunks and one more,
// so that every line starting in the stretch has the bits of its first
// CHUNK_BYTES bytes.
using reader_bitmaps = stretch_bitmaps<STRETCH_CHUNKS + 1>;

inline namespace ZIRK_VECTOR_ISA {

// One bitmap a class, bit i for byte i of a 64-byte chunk. A control byte
// (is_control_byte) is where a line may end or leave the common path, and
// so is a byte from 0x80 on, which may be part of a character that shows
// as a space or as nothing (a no-break space, a zero-width space, a byte
// order mark) and is told of on the other path: both are the bytes below
// CONTROL_BYTES_END taken as signed. Spaces separate fields; a star makes
// a section line one that is ignored; digits make numbers.
inline chunk_mask stop_bytes(const chunk_bytes &bytes)
{
    return bytes_below_signed(bytes, static_cast<signed char>(CONTROL_BYTES_END));
}

inline chunk_mask space_bytes(const chunk_bytes &bytes)
{
    return bytes_equal(bytes, FIELD_SEPARATOR);
}

inline chunk_mask star_bytes(const chunk_bytes &bytes)
{
    return bytes_equal(bytes, STARRED);
}

inline chunk_mask digit_bytes(const chunk_bytes &bytes)
{
    return bytes_in_range(bytes, '0', '9');
}

// Takes the bitmaps of count chunks from p, count at most those of bitmaps.
template <std::size_t chunks>
inline void classify_chunks(const char *p, std::size_t count, stretch_bitmaps<chunks> &bitmaps)
{
    for (std::size_t i = 0; i < count; ++i) {
        const chunk_bytes bytes = load_chunk(p + i * CHUNK_BYTES);
        store_bitmap(bitmaps.stops + 8 * i, stop_bytes(bytes) | star_bytes(bytes));
        store_bitmap(bitmaps.spaces + 8 * i, space_bytes(bytes));
        store_bitmap(bitmaps.digits + 8 * i, digit_bytes(bytes));
    }
}

}  // inline namespace ZIRK_VECTOR_ISA
