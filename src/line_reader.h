// The block reader: takes the bytes of a placement file in large blocks and
// hands them out as the lines the conversion pass walks, under the
// placement file's text rules (carriage returns dropped, the first Ctrl-Z
// ends the input, lines handed out in pieces of at most MAX_LINE_CHARS).
#pragma once

#include <bit>
#include <cstddef>
#include <string_view>

#include "byte_scan.h"
#include "formats.h"

// A line handed out may be looked at this far from its start, and the
// masks are taken this far past the last byte read: the sweeps take
// whole steps of bytes, and what lies past the line's end is masked off.
// So the storage for a block is block_size + LINE_READ_AHEAD bytes.
inline constexpr std::size_t LINE_READ_AHEAD = 2 * SCAN_WIDTH;
static_assert(LINE_BUF_CHARS >= LINE_READ_AHEAD);

// The masks of the block are taken this many SCAN_WIDTH steps at a time.
inline constexpr std::size_t MASKED_STEPS = 64;

// Fills buf with up to size bytes of input. Returns the count, 0 at the end
// of the input, or -1 with errno set.
using read_fn = long (*)(void *source, char *buf, std::size_t size);

struct line_reader {
    read_fn read;
    void *source;
    char *block;  // storage for one block of input: block_size + LINE_READ_AHEAD bytes, zero-filled
    std::size_t block_size;

    std::size_t pos = 0, end = 0;   // the unread bytes are block[pos, end)
    bool input_over = false;        // end of input, Ctrl-Z or read error seen
    int read_error = 0;             // errno of the read that failed, or 0
    unsigned long lines_ended = 0;  // line feeds handed out so far

    // The current line as the pass sees it: the piece up to its first NUL,
    // line feed included. Empty once the input is over, so that no marker
    // test matches there. The line feed of a line that ended in CR LF may
    // stand there as the CR: the two are alike to every test of the pass
    // (neither is a space, a star or a digit, and both are white space
    // before a number). A line that does not end in its line feed is
    // followed by a NUL.
    std::string_view line = {};
    unsigned long line_no = 0;  // 1-based line of the file the piece stands on
    // The spaces and the stars of the current line, bit 0 its first byte,
    // when it is shorter than SCAN_WIDTH. A line handed out in place holds
    // no star: a star is one of the stops.
    std::uint64_t line_spaces = 0, line_stars = 0;

    // The masks of the block's bytes from masked_from on, SCAN_WIDTH bytes
    // an entry, taken in one sweep: each byte is looked at once, and a
    // common line has its masks cut from the entry it starts in and the
    // next, with no branch on where in an entry it falls.
    std::size_t masked_from = 0;
    byte_masks step_masks[MASKED_STEPS + 1] = {};

    // Pieces that cannot be handed out in place in the block are put
    // together here.
    char line_buf[LINE_BUF_CHARS] = {};
};

// Hands out the line of text_len characters at start if it ends in LF or
// CR LF inside the block; of a CR LF pair the CR stands for the line end.
// Nothing is stored into the block: a store there would hold up the loads
// that read the line's fields next.
inline bool hand_out_in_place(line_reader &in, const char *start, std::size_t text_len)
{
    bool cr_lf = start[text_len] == '\r' && start[text_len + 1] == '\n';
    std::size_t raw_len = text_len + 1 + cr_lf;
    if (raw_len > in.end - in.pos || !(cr_lf || start[text_len] == '\n'))
        return false;
    in.pos += raw_len;
    in.line_no = ++in.lines_ended;
    in.line = std::string_view(start, text_len + 1);
    return true;
}

// Every line read_line does not hand out in place; stops is the mask of
// the stops it found among the SCAN_WIDTH bytes at pos.
bool read_other_line(line_reader &in, std::uint64_t stops);

// Takes the masks from the SCAN_WIDTH bytes that hold pos on.
void mask_ahead(line_reader &in);

// Makes line the next piece of the input. Returns false, with line empty,
// when there is none: at the end of the input, after a Ctrl-Z, or after a
// read error (then read_error is set).
//
// The common line is short, ends in LF or CR LF inside the block and holds
// no other control character and no star: its end is the first stop in the
// SCAN_WIDTH bytes at its start, and it is handed out in place.
inline bool read_line(line_reader &in)
{
    if (in.pos - in.masked_from >= MASKED_STEPS * SCAN_WIDTH)
        mask_ahead(in);
    std::size_t at = in.pos - in.masked_from;
    byte_masks masks =
        byte_masks_from(in.step_masks[at / SCAN_WIDTH], in.step_masks[at / SCAN_WIDTH + 1], at % SCAN_WIDTH);
    if (masks.stops != 0 &&
        hand_out_in_place(in, in.block + in.pos, static_cast<std::size_t>(std::countr_zero(masks.stops)))) {
        in.line_spaces = masks.spaces;
        in.line_stars = 0;
        return true;
    }
    return read_other_line(in, masks.stops);
}
