// The block reader's way for every line that is no common line: the block
// refilled, pieces put together byte by byte with their flags, and each
// stretch classified by the kernels the reader was given.
#include "line_reader.h"

#include <algorithm>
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

// The byte order marks a placement file may begin with.
constexpr std::string_view BOM_UTF8 = "\xef\xbb\xbf", BOM_UTF16_LE = "\xff\xfe", BOM_UTF16_BE = "\xfe\xff";

// Any piece that is not a common line: put together byte by byte in
// line_buf, across blocks if need be.
bool read_piece(line_reader &in, placement_line &line)
{
    std::size_t len = 0;
    line.flags = in.by_bytes && !in.at_file_start ? unsigned{LINE_CONTINUES} : 0u;
    while (len < MAX_LINE_CHARS) {
        if (in.cursor.pos == in.end && !refill(in))
            break;
        char c = in.block[in.cursor.pos++];
        if (c == '\r') {
            // Dropped. A run of them that a line feed does not follow ends
            // no line, and lines run together there; one at the end of the
            // input joins none.
            if (in.cursor.pos < in.end || refill(in)) {
                const char next = in.block[in.cursor.pos];
                if (next != '\n' && next != '\r' && next != CTRL_Z)
                    line.flags |= LINE_LONE_CR;
            }
            continue;
        }
        if (c == CTRL_Z) {
            in.input_over = true;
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
    in.cursor.lines_ended += line.ends_line;
    std::size_t size = len - line.ends_line;
    const std::string_view piece(in.line_buf, size);
    if (in.at_file_start) {
        if (piece.starts_with(BOM_UTF8))
            line.flags |= LINE_BOM_UTF8;
        else if (piece.starts_with(BOM_UTF16_LE) || piece.starts_with(BOM_UTF16_BE))
            line.flags |= LINE_BOM_UTF16;
        in.at_file_start = false;
    }
    // A piece of MAX_LINE_CHARS characters without its line feed is cut,
    // and the next piece goes on with the same line.
    in.by_bytes = len == MAX_LINE_CHARS && !line.ends_line;
    if (in.by_bytes)
        in.stretch = in.cursor.pos - STRETCH_BYTES;
    if (const std::size_t nul = piece.find('\0'); nul != std::string_view::npos) {
        size = nul;
        line.ends_line = false;
        line.flags |= LINE_NUL;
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

void classify_stretch(line_reader &in)
{
    in.stretch = in.cursor.pos;
    // Up to the chunk that holds the second NUL after the unread bytes.
    const std::size_t chunks = std::min(STRETCH_CHUNKS + 1, (in.end + 2 - in.cursor.pos + CHUNK_BYTES - 1) / CHUNK_BYTES);
    in.kernels->classify(in.block + in.cursor.pos, chunks, in.bitmaps);
}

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
