// The line reader's way for every line that is no common line: the block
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
    if (in.input_over || in.reads == input_reads::no_further)
        return false;
    long got;
    do
        got = in.read(in.source, in.block, in.block_size);
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        if (got < 0 && in.lines == lines_read::the_pass)
            in.read_error = errno;
        in.input_over = true;
        return false;
    }
    in.cursor.pos = 0;
    in.end = static_cast<std::size_t>(got);
    in.block[in.end] = in.block[in.end + 1] = '\0';
    if (in.reading != piece_reading::from_stretch)
        read_bytewise_from_here(in);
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

// A carriage return dropped after len bytes of the piece: the first of a
// run that a line feed does not follow is noted, as lines run together
// there.
void drop_carriage_return(line_reader &in, placement_line &line, std::size_t len)
{
    if (in.dropped_cr_count < LINE_BUF_CHARS)
        in.dropped_crs[in.dropped_cr_count++] = static_cast<std::uint8_t>(len);
    if (!lone_carriage_return(in))
        return;
    if ((line.flags & LINE_LONE_CR) == 0) {
        line.flags |= LINE_LONE_CR;
        line.lone_cr_at = len;
    }
    if (in.lone_cr_count < LINE_BUF_CHARS)
        in.lone_crs[in.lone_cr_count++] = static_cast<std::uint8_t>(len);
}

// The Ctrl-Z just read after len bytes of the piece ends the input; where
// it stood and where the bytes after it begin are kept.
void end_at_ctrl_z(line_reader &in, std::size_t len)
{
    in.input_over = true;
    in.ctrl_z_line = in.cursor.lines_ended + 1;
    in.ctrl_z_column = in.line_offset + in.line_crs + len + in.dropped_cr_count + 1;
    in.after_ctrl_z = in.cursor.pos;
    in.cursor.pos = in.end;
}

// Gathers the bytes of the next piece in line_buf, across blocks if need
// be, up to its line feed, MAX_LINE_CHARS bytes, the end of the input or
// a Ctrl-Z: first those of a cut field taken ahead. Returns how many it
// holds.
std::size_t gather_piece(line_reader &in, placement_line &line)
{
    std::size_t len = in.cut_rest_size;
    std::memcpy(in.line_buf, in.cut_rest, len);
    in.cut_rest_size = 0;
    while (len < MAX_LINE_CHARS) {
        if (in.cursor.pos == in.end && !refill(in))
            break;
        const char c = in.block[in.cursor.pos++];
        if (c == '\r') {
            drop_carriage_return(in, line, len);
            continue;
        }
        if (c == CTRL_Z && in.lines != lines_read::past_ctrl_z) {
            end_at_ctrl_z(in, len);
            break;
        }
        in.line_buf[len++] = c;
        if (c == '\n')
            break;
    }
    return len;
}

// The file's first piece tells how it is encoded: a UTF-8 byte order mark
// begins its text, or it is UTF-16 text.
void note_file_start(line_reader &in, placement_line &line, std::string_view piece)
{
    if (in.reading != piece_reading::file_start)
        return;
    if (piece.starts_with(BOM_UTF8))
        line.flags |= LINE_BOM_UTF8;
    else if (begins_as_utf16(piece))
        line.flags |= LINE_UTF16;
}

// Takes ahead the rest of a field cut at the piece's end, up to white
// space or a control byte, as the next piece will begin with it: the
// bytes are moved out of the block, which a refill may overwrite.
std::string_view take_cut_rest(line_reader &in)
{
    std::size_t size = 0;
    while (size < CUT_FIELD_REST_MAX && (in.cursor.pos != in.end || refill(in))) {
        const char c = in.block[in.cursor.pos];
        if (is_white_space(c) || is_control_byte(c))
            break;
        in.cut_rest[size++] = c;
        ++in.cursor.pos;
    }
    in.cut_rest_size = size;
    return {in.cut_rest, size};
}

// A piece of MAX_LINE_CHARS characters without its line feed is cut, and
// the next piece goes on with the same line, put together byte by byte;
// after any other, common lines are read from the stretch again.
void note_cut(line_reader &in, placement_line &line, std::size_t len)
{
    line.cut_rest = {};
    const bool cut = len == MAX_LINE_CHARS && !line.ends_line;
    in.reading = cut ? piece_reading::by_bytes : piece_reading::from_stretch;
    in.line_offset = cut ? in.line_offset + len : 0;
    in.line_crs = cut ? in.line_crs + in.dropped_cr_count : 0;
    if (!cut)
        return;
    if (cut_inside_number(in)) {
        line.flags |= LINE_CUT;
        line.cut_rest = take_cut_rest(in);
    }
    read_bytewise_from_here(in);
}

// A NUL ends the piece's usable text: returns the size of the text, the
// bytes after it kept for the pass's warning.
std::size_t text_before_nul(placement_line &line, std::string_view piece)
{
    line.after_nul = {};
    const std::size_t nul = piece.find('\0');
    if (nul == std::string_view::npos)
        return piece.size();
    line.ends_line = false;
    line.flags |= LINE_NUL;
    line.after_nul = piece.substr(nul + 1);
    return nul;
}

// The bitmaps of the text of size bytes in line_buf, as a common line's.
void take_bitmaps(const line_reader &in, placement_line &line, std::size_t size)
{
    const chunk_bytes first = load_chunk(in.line_buf), second = load_chunk(in.line_buf + CHUNK_BYTES);
    line.spaces = below(bitmap(space_bytes(first)), size);
    line.digits = below(bitmap(digit_bytes(first)), size);
    line.stars = below(bitmap(star_bytes(first)), size) |
                 std::uint64_t{below(bitmap(star_bytes(second)), size - std::min(size, CHUNK_BYTES)) != 0} << 63;
}

// Any piece that is not a common line: put together byte by byte in
// line_buf, with its flags and bitmaps.
bool read_piece(line_reader &in, placement_line &line)
{
    line.flags = (in.reading == piece_reading::by_bytes ? unsigned{LINE_CONTINUES} : 0u) | in.carried_flags;
    line.lone_cr_at = 0;
    // A lone carriage return carried over from before the piece stands at
    // its start.
    in.lone_cr_count = (in.carried_flags & LINE_LONE_CR) != 0;
    in.lone_crs[0] = 0;
    in.dropped_cr_count = 0;
    in.carried_flags = 0;
    const std::size_t len = gather_piece(in, line);
    if (len == 0)
        return false;
    line.number = in.cursor.lines_ended + 1;
    line.ends_line = in.line_buf[len - 1] == '\n';
    line.offset = in.line_offset;
    in.piece_crs_before = in.line_crs;
    in.last_unended = !line.ends_line;
    in.cursor.lines_ended += line.ends_line;
    const std::string_view piece(in.line_buf, len - line.ends_line);
    note_file_start(in, line, piece);
    note_cut(in, line, len);
    const std::size_t size = text_before_nul(line, piece);
    in.line_buf[size] = line.ends_line ? '\n' : '\0';  // no number runs on past the text
    line.text = std::string_view(in.line_buf, size);
    take_bitmaps(in, line, size);
    return true;
}

}  // namespace

bool read_other_line(line_reader &in, placement_line &line)
{
    if (in.reading == piece_reading::from_stretch) {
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
    in.lines = lines_read::past_ctrl_z;
    in.input_over = false;
    in.cursor.pos = in.after_ctrl_z;
    // The bytes after it are a piece of their own, put together byte by
    // byte: the stretch's bitmaps are not taken for them. A Ctrl-Z before
    // any piece leaves the next one the file's first.
    if (in.reading != piece_reading::file_start)
        in.reading = piece_reading::by_bytes;
    read_bytewise_from_here(in);
    in.line_offset = 0;
    in.line_crs = 0;
    in.carried_flags = 0;
    return true;
}

void read_past_end_marker(line_reader &in)
{
    in.lines = lines_read::past_end_marker;
    if (in.reads == input_reads::to_end_marker) {
        in.reads = input_reads::no_further;
        // A stream's last line read may go on in bytes not read yet: the
        // lines handed out end at the last line feed read.
        const std::string_view rest(in.block + in.cursor.pos, in.end - in.cursor.pos);
        const std::size_t last = rest.rfind('\n');
        in.end = in.cursor.pos + (last == std::string_view::npos ? 0 : last + 1);
        in.block[in.end] = in.block[in.end + 1] = '\0';
    }
    // The stretch's bitmaps were taken of the bytes before.
    read_bytewise_from_here(in);
}

std::size_t column_in_line(const line_reader &in, const placement_line &line, std::size_t at)
{
    // A common line stands in the block and holds no carriage return.
    if (line.text.data() != in.line_buf)
        return line.offset + at + 1;
    // Those at the text's end begin its line end.
    std::size_t crs = in.piece_crs_before;
    for (std::size_t i = 0; i < in.dropped_cr_count; ++i)
        crs += in.dropped_crs[i] < at || (in.dropped_crs[i] == at && at < line.text.size());
    return line.offset + crs + at + 1;
}

unsigned long line_input_ended_on(const line_reader &in)
{
    return in.ctrl_z_line != 0 ? in.ctrl_z_line : in.cursor.lines_ended + in.last_unended;
}
