#include "line_reader.h"

#include <cerrno>
#include <cstring>

namespace {

// True when the bytes hold nothing the text rules act on inside a line:
// no NUL, no carriage return, no Ctrl-Z.
bool plain_text(const char *s, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c <= CTRL_Z && (c == '\0' || c == '\r' || c == CTRL_Z))
            return false;
    }
    return true;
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
    const void *nul = std::memchr(text, '\0', len);
    if (nul)
        len = static_cast<std::size_t>(static_cast<const char *>(nul) - text);
    in.line = std::string_view(text, len);
}

// The common line: it ends in LF or CR LF inside the block, fits in one
// piece and holds nothing else the text rules act on. It is handed out in
// place, its CR LF turned into a lone LF.
bool read_in_place(line_reader &in)
{
    char *start = in.block + in.pos;
    std::size_t window = in.end - in.pos;
    if (window > MAX_LINE_CHARS + 1)  // room for a CR before the line feed
        window = MAX_LINE_CHARS + 1;
    char *lf = static_cast<char *>(std::memchr(start, '\n', window));
    if (!lf)
        return false;
    char *text_end = lf;
    if (text_end > start && text_end[-1] == '\r')
        --text_end;
    std::size_t len = static_cast<std::size_t>(text_end - start) + 1;
    if (len > MAX_LINE_CHARS || !plain_text(start, len - 1))
        return false;
    *text_end = '\n';
    in.pos = static_cast<std::size_t>(lf - in.block) + 1;
    hand_out(in, start, len);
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
