// The block reader's way for every line that is no common line: the block
// refilled, pieces put together byte by byte with their flags, and each
// stretch classified by the kernels the reader was given.
#include "line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Takes the bitmaps of the stretch that starts where reading goes on.
void classify_stretch(line_reader &in)
{
    in.stretch = in.cursor.pos;
    // Up to the chunk that holds the second NUL after the unread bytes.
    const std::size_t chunks = std::min(STRETCH_CHUNKS + 1, (in.end + 2 - in.cursor.pos + CHUNK_BYTES - 1) / CHUNK_BYTES);
    in.kernels->classify(in.block + in.cursor.pos, chunks, in.bitmaps);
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
        if (got < 0 && !in.past_ctrl_z)
            in.read_error = errno;
        in.input_over = true;
        return false;
    }
    in.cursor.pos = 0;
    in.end = static_cast<std::size_t>(got);
    in.block[in.end] = in.block[in.end + 1] = '\0';
    if (in.by_bytes)
        in.stretch = in.cursor.pos - STRETCH_BYTES;
    else
        classify_stretch(in);
    return true;
}

// Bits below count of bits, count at most 64.
std::uint64_t below(std::uint64_t bits, std::size_t count)
{
    return count >= 64 ? bits : bits & ((std::uint64_t{1} << count) - 1);
}

// Whether a file's first piece is UTF-16 text: a UTF-16 byte order mark,
// or two characters of which one byte each is NUL, in either order.
bool begins_as_utf16(std::string_view piece)
{
    if (piece.starts_with(BOM_UTF16_LE) || piece.starts_with(BOM_UTF16_BE))
        return true;
    if (piece.size() < 4)
        return false;
    auto nul = [&](std::size_t i) { return piece[i] == '\0'; };
    return (!nul(0) && nul(1) && !nul(2) && nul(3)) || (nul(0) && !nul(1) && nul(2) && !nul(3));
}

// Whether a carriage return just dropped, followed by the byte at the
// cursor, is a lone one: a line feed, another carriage return or a Ctrl-Z
// after it end no line with it. One at the end of the input joins none.
bool lone_carriage_return(line_reader &in)
{
    if (in.cursor.pos == in.end && !refill(in))
        return false;
    const char next = in.block[in.cursor.pos];
    return next != '\n' && next != '\r' && next != CTRL_Z;
}

// Whether the rest of a piece just cut goes on with a number cut there:
// the byte it begins with, carriage returns dropped as the next piece
// drops them, is a digit. Those carriage returns' flags go to the next
// piece.
bool cut_inside_number(line_reader &in)
{
    for (;;) {
        if (in.cursor.pos == in.end && !refill(in))
            return false;
        const char c = in.block[in.cursor.pos];
        if (c != '\r')
            return c >= '0' && c <= '9';
        ++in.cursor.pos;
        if (lone_carriage_return(in))
            in.carried_flags |= LINE_LONE_CR;
    }
}

// Any piece that is not a common line: put together byte by byte in
// line_buf, across blocks if need be.
bool read_piece(line_reader &in, placement_line &line)
{
    std::size_t len = 0;
    line.flags = (in.by_bytes && !in.at_file_start ? unsigned{LINE_CONTINUES} : 0u) | in.carried_flags;
    line.lone_cr_at = 0;
    in.carried_flags = 0;
    while (len < MAX_LINE_CHARS) {
        if (in.cursor.pos == in.end && !refill(in))
            break;
        char c = in.block[in.cursor.pos++];
        if (c == '\r') {
            // Dropped. A run of them that a line feed does not follow ends
            // no line, and lines run together there.
            if (lone_carriage_return(in) && (line.flags & LINE_LONE_CR) == 0) {
                line.flags |= LINE_LONE_CR;
                line.lone_cr_at = len;
            }
            continue;
        }
        if (c == CTRL_Z && !in.past_ctrl_z) {
            in.input_over = true;
            in.ctrl_z_line = in.cursor.lines_ended + 1;
            in.ctrl_z_column = in.line_offset + len + 1;
            in.after_ctrl_z = in.cursor.pos;
            in.cursor.pos = in.end;
            break;
        }
        in.line_buf[len++] = c;
        if (c == '\n')
            break;
    }
    if (len == 0)
        return false;
    line.number = in.cursor.lines_ended + 1;
    line.ends_line = in.line_buf[len - 1] == '\n';
    line.offset = in.line_offset;
    in.last_unended = !line.ends_line;
    in.cursor.lines_ended += line.ends_line;
    std::size_t size = len - line.ends_line;
    const std::string_view piece(in.line_buf, size);
    if (in.at_file_start) {
        if (piece.starts_with(BOM_UTF8))
            line.flags |= LINE_BOM_UTF8;
        else if (begins_as_utf16(piece))
            line.flags |= LINE_UTF16;
        in.at_file_start = false;
    }
    // A piece of MAX_LINE_CHARS characters without its line feed is cut,
    // and the next piece goes on with the same line.
    in.by_bytes = len == MAX_LINE_CHARS && !line.ends_line;
    in.line_offset = in.by_bytes ? in.line_offset + len : 0;
    if (in.by_bytes && cut_inside_number(in))
        line.flags |= LINE_CUT;
    if (in.by_bytes)
        in.stretch = in.cursor.pos - STRETCH_BYTES;
    line.after_nul = {};
    if (const std::size_t nul = piece.find('\0'); nul != std::string_view::npos) {
        size = nul;
        line.ends_line = false;
        line.flags |= LINE_NUL;
        line.after_nul = piece.substr(nul + 1);
    }
    in.line_buf[size] = line.ends_line ? '\n' : '\0';  // no number runs on past the text
    line.text = std::string_view(in.line_buf, size);

    const chunk_bytes first = load_chunk(in.line_buf), second = load_chunk(in.line_buf + CHUNK_BYTES);
    line.spaces = below(bitmap(space_bytes(first)), size);
    line.digits = below(bitmap(digit_bytes(first)), size);
    line.stars = below(bitmap(star_bytes(first)), size) |
                 std::uint64_t{below(bitmap(star_bytes(second)), size - std::min(size, CHUNK_BYTES)) != 0} << 63;
    return true;
}

}  // namespace

bool read_other_line(line_reader &in, placement_line &line)
{
    if (!in.by_bytes) {
        if (in.cursor.pos - in.stretch >= STRETCH_BYTES) {
            classify_stretch(in);
            if (read_common_line(in, in.cursor, line))
                return true;
        }
        if (in.cursor.pos == in.end && !in.input_over) {
            if (!refill(in)) {
                line = {};
                return false;
            }
            if (read_common_line(in, in.cursor, line))
                return true;
        }
    }
    if (read_piece(in, line))
        return true;
    line = {};
    return false;
}

bool read_past_ctrl_z(line_reader &in)
{
    if (in.ctrl_z_line == 0)
        return false;
    in.past_ctrl_z = true;
    in.input_over = false;
    in.cursor.pos = in.after_ctrl_z;
    // The bytes after it are a piece of their own, put together byte by
    // byte: the stretch's bitmaps are not taken for them.
    in.by_bytes = true;
    in.stretch = in.cursor.pos - STRETCH_BYTES;
    in.line_offset = 0;
    in.carried_flags = 0;
    return true;
}
