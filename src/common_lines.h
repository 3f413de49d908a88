// The common line as the fast path takes it from a stretch's bitmaps: the
// line cut out of the bitmaps, and the view of the stretch a run of such
// lines is read from. Below both the line reader, which hands common
// lines out one at a time, and the run of usual records, which walks them
// in registers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_scan.h"
#include "classify_chunks.h"

// A common line's text is at most this long, so that its bits come out of
// the bitmaps with one load_bits.
inline constexpr std::size_t COMMON_LINE_MAX = 56;

// A common line as the pass's inner loop takes it, where it stands in the
// stretch: its text, the bitmaps from its first byte on (their bits past
// the text are of no account) and where the next line starts.
struct common_line {
    const char *text;
    std::size_t size;  // at most COMMON_LINE_MAX
    std::size_t next;  // the next line's place in the stretch
    std::uint64_t spaces, digits;
};

// The stretch that reading goes on in, for a run of common lines read
// from it: where its bytes begin, its bitmaps, and the place in it where
// reading goes on. Taken into locals, so that stores into the script
// cannot make the pass load them again.
struct stretch_view {
    const char *text;
    const reader_bitmaps *bitmaps;
    std::size_t at;
};

inline namespace ZIRK_VECTOR_ISA {

// Whether the line at place at of the stretch, at below STRETCH_BYTES, is
// a common line: one that ends in LF or CR LF inside the block, holds no
// other stop (a control byte, a star, a byte from 0x80 on) and is at most
// COMMON_LINE_MAX long. It ends at its first stop. The two NULs after the
// bytes read are stops that end every search there.
[[gnu::always_inline]] inline bool find_common_line(const char *text, const reader_bitmaps &bitmaps,
                                                    std::size_t at, common_line &line)
{
    const char *p = text + at;
    // The bits are never all 0, so the builtin's count is defined: it
    // calls nothing, and gives the baseline its shortest code.
    const auto size = static_cast<std::size_t>(
        __builtin_ctzll(load_bits(bitmaps.stops, at) | std::uint64_t{1} << COMMON_LINE_MAX));
    if (size > COMMON_LINE_MAX)
        __builtin_unreachable();  // what the pass may rely on
    const std::size_t cr_lf = p[size] == '\r';
    if (p[size + cr_lf] != '\n')
        return false;
    line = {p, size, at + size + 1 + cr_lf, load_bits(bitmaps.spaces, at), load_bits(bitmaps.digits, at)};
    return true;
}

}  // inline namespace ZIRK_VECTOR_ISA
