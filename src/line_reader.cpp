#include "line_reader.h"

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
    return true;
}

void hand_out(line_reader &in, const char *text, std::size_t len, bool ends_line)
{
    in.line_no = in.lines_ended + 1;
    in.lines_ended += ends_line;
    in.line = std::string_view(text, len);
}

// The common line: it ends in LF or CR LF inside the block, fits in one
// piece and holds no other control character. It is handed out in place;
// of a CR LF pair the CR stands for the line end. Nothing is stored into
// the block: a store there would hold up the wide loads that look at the
// line next.
bool read_in_place(line_reader &in)
{
    char *start = in.block + in.pos;
    std::size_t window = in.end - in.pos;  // control characters past it are stale bytes
    std::uint64_t controls = control_mask(start);
    std::size_t text_len = controls != 0 ? static_cast<std::size_t>(std::countr_zero(controls))
                           : (controls = control_mask(start + SCAN_WIDTH)) != 0
                               ? SCAN_WIDTH + static_cast<std::size_t>(std::countr_zero(controls))
                               : 2 * SCAN_WIDTH;
    if (text_len >= MAX_LINE_CHARS || text_len >= window)
        return false;
    std::size_t raw_len;
    if (start[text_len] == '\n')
        raw_len = text_len + 1;
    else if (start[text_len] == '\r' && text_len + 1 < window && start[text_len + 1] == '\n')
        raw_len = text_len + 2;
    else
        return false;
    in.pos += raw_len;
    hand_out(in, start, text_len + 1, true);
    return true;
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
    hand_out(in, in.line_buf, len, in.line_buf[len - 1] == '\n');
    if (const void *nul = std::memchr(in.line_buf, '\0', len))
        in.line = in.line.substr(0, static_cast<std::size_t>(static_cast<const char *>(nul) - in.line_buf));
    return true;
}

}  // namespace

bool read_line(line_reader &in)
{
    if (in.pos < in.end && read_in_place(in))
        return true;
    if (read_piece(in))
        return true;
    in.line = {};
    return false;
}
