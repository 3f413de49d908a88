#include "line_reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace {

bool refill(line_reader &in)
{
    if (in.input_over)
        return false;
    long got;
    do
        got = in.read(in.source, in.block, in.block_size);
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        if (got < 0)
            in.read_error = errno;
        in.input_over = true;
        return false;
    }
    in.pos = 0;
    in.end = static_cast<std::size_t>(got);
    mask_ahead(in);
    return true;
}

// A line that ends within 2 * SCAN_WIDTH bytes: handed out in place like
// the common line. first_stops is the mask of the stops in its first
// SCAN_WIDTH bytes, which must hold none.
bool read_long_line_in_place(line_reader &in, std::uint64_t first_stops)
{
    const char *start = in.block + in.pos;
    std::uint64_t stops = byte_masks_of(start + SCAN_WIDTH).stops;
    std::size_t text_len = SCAN_WIDTH + static_cast<std::size_t>(std::countr_zero(stops));
    if (first_stops != 0 || text_len >= MAX_LINE_CHARS)
        return false;
    return hand_out_in_place(in, start, text_len);
}

// Any other piece: put together byte by byte, across blocks if need be.
bool read_piece(line_reader &in)
{
    std::size_t len = 0;
    while (len < MAX_LINE_CHARS) {
        if (in.pos == in.end && !refill(in))
            break;
        char c = in.block[in.pos++];
        if (c == '\r')
            continue;
        if (c == CTRL_Z) {
            in.input_over = true;
            in.pos = in.end;
            break;
        }
        in.line_buf[len++] = c;
        if (c == '\n')
            break;
    }
    if (len == 0)
        return false;
    in.line_no = in.lines_ended + 1;
    in.lines_ended += in.line_buf[len - 1] == '\n';
    in.line_buf[len] = '\0';  // no number runs on past the piece
    in.line = std::string_view(in.line_buf, len);
    in.line_spaces = byte_masks_of(in.line_buf).spaces;
    in.line_stars = 0;
    for (std::size_t i = 0; i < std::min(len, SCAN_WIDTH); ++i)
        in.line_stars |= std::uint64_t{in.line_buf[i] == STARRED} << i;
    if (const void *nul = std::memchr(in.line_buf, '\0', len))
        in.line = in.line.substr(0, static_cast<std::size_t>(static_cast<const char *>(nul) - in.line_buf));
    return true;
}

}  // namespace

// The masks of every step a line starting at or after pos may be cut from,
// up to the step after the one that holds end.
void mask_ahead(line_reader &in)
{
    in.masked_from = in.pos - in.pos % SCAN_WIDTH;
    std::size_t steps = std::min(MASKED_STEPS + 1, (in.end - in.masked_from) / SCAN_WIDTH + 2);
    for (std::size_t i = 0; i < steps; ++i)
        in.step_masks[i] = byte_masks_of(in.block + in.masked_from + i * SCAN_WIDTH);
}

bool read_other_line(line_reader &in, std::uint64_t stops)
{
    if (in.pos < in.end && read_long_line_in_place(in, stops))
        return true;
    if (read_piece(in))
        return true;
    in.line = {};
    return false;
}
