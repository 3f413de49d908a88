#include "line_reader.h"

#include <cerrno>
#include <cstring>

#include "byte_words.h"

namespace {

// Index of the first control character (below 0x20) in s[0, n), or n. The
// line feed is one, and so are the carriage return, NUL and Ctrl-Z that the
// text rules act on: one sweep finds the line's end and shows whether the
// line can be handed out as it stands.
std::size_t first_control(const char *s, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        if (std::uint64_t below = bytes_below(load_word(s + i), 0x20))
            return i + first_flagged(below);
    }
    while (i < n && static_cast<unsigned char>(s[i]) >= 0x20)
        ++i;
    return i;
}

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

void hand_out(line_reader &in, const char *text, std::size_t len)
{
    in.line_no = in.lines_ended + 1;
    if (text[len - 1] == '\n')
        ++in.lines_ended;
    in.line = std::string_view(text, len);
}

// The common line: it ends in LF or CR LF inside the block, fits in one
// piece and holds no other control character. It is handed out in place,
// its CR LF turned into a lone LF.
bool read_in_place(line_reader &in)
{
    char *start = in.block + in.pos;
    std::size_t window = in.end - in.pos;
    if (window > MAX_LINE_CHARS + 1)  // room for a CR before the line feed
        window = MAX_LINE_CHARS + 1;
    std::size_t text_len = first_control(start, window);
    if (text_len == window || text_len >= MAX_LINE_CHARS)
        return false;
    std::size_t raw_len;
    if (start[text_len] == '\n')
        raw_len = text_len + 1;
    else if (start[text_len] == '\r' && text_len + 1 < window && start[text_len + 1] == '\n')
        raw_len = text_len + 2;
    else
        return false;
    start[text_len] = '\n';
    in.pos += raw_len;
    hand_out(in, start, text_len + 1);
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
    hand_out(in, in.line_buf, len);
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
