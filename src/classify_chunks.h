// The bitmaps of a stretch of a block, taken with the chunk primitives of
// the instruction set the including file is built for: the reader's own
// file builds it for the baseline, pass_avx2.cpp for AVX2 and BMI2.
#pragma once

#include <cstddef>

#include "byte_scan.h"
#include "formats.h"

// One bit a byte of a stretch, stored a word a chunk with store_word, and
// a word to spare for load_bits. A common line holds no stop: no control
// character but its line end, and no star, so that it is never a line to
// ignore; its spaces and digits are where its fields and numbers stand.
template <std::size_t chunks>
struct stretch_bitmaps {
    char stops[(chunks + 1) * 8] = {};
    char spaces[(chunks + 1) * 8] = {};
    char digits[(chunks + 1) * 8] = {};
};

inline namespace ZIRK_VECTOR_ISA {

// Takes the bitmaps of count chunks from p, count at most those of bitmaps.
template <std::size_t chunks>
inline void classify_chunks(const char *p, std::size_t count, stretch_bitmaps<chunks> &bitmaps)
{
    for (std::size_t i = 0; i < count; ++i) {
        const chunk_bytes bytes = load_chunk(p + i * CHUNK_BYTES);
        store_bitmap(bitmaps.stops + 8 * i, control_bytes(bytes) | star_bytes(bytes));
        store_bitmap(bitmaps.spaces + 8 * i, space_bytes(bytes));
        store_bitmap(bitmaps.digits + 8 * i, digit_bytes(bytes));
    }
}

}  // inline namespace ZIRK_VECTOR_ISA
