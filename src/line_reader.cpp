// The line reader's way for every line that is no common line: the block
// refilled, pieces put together byte by byte with their flags, and each
// stretch classified by the kernels the reader was given.
#include "line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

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

}  // namespace

// Takes the bitmaps of the stretch that starts where reading goes on.
void line_reader::classify_stretch()
{
    stretch_ = cursor_.pos;
    // Up to the chunk that holds the second NUL after the unread bytes.
    const std::size_t chunks = std::min(STRETCH_CHUNKS + 1, (end_ + 2 - cursor_.pos + CHUNK_BYTES - 1) / CHUNK_BYTES);
    kernels_->classify(block_ + cursor_.pos, chunks, bitmaps_);
}

bool line_reader::refill()
{
    if (input_over_ || reads_ == input_reads::no_further)
        return false;
    long got;
    do
        got = read_(source_, block_, block_size_);
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        if (got < 0 && lines_ == lines_read::the_pass)
            read_error_ = errno;
        input_over_ = true;
        return false;
    }
    cursor_.pos = 0;
    end_ = static_cast<std::size_t>(got);
    block_[end_] = block_[end_ + 1] = '\0';
    if (reading_ != piece_reading::from_stretch)
        read_bytewise_from_here();
    else
        classify_stretch();
    return true;
}

// Whether a carriage return just dropped, followed by the byte at the
// cursor, is a lone one: a line feed, another carriage return or a Ctrl-Z
// after it end no line with it. One at the end of the input joins none.
bool line_reader::lone_carriage_return()
{
    if (!byte_ahead())
        return false;
    const char next = block_[cursor_.pos];
    return next != '\n' && next != '\r' && next != CTRL_Z;
}

// Whether the rest of a piece just cut goes on with a number cut there:
// the byte it begins with, carriage returns dropped as the next piece
// drops them, is a digit. Those carriage returns' flags go to the next
// piece.
bool line_reader::cut_inside_number()
{
    for (;;) {
        if (!byte_ahead())
            return false;
        const char c = block_[cursor_.pos];
        if (c != '\r')
            return c >= '0' && c <= '9';
        ++cursor_.pos;
        if (lone_carriage_return())
            carried_flags_ |= LINE_LONE_CR;
    }
}

// A carriage return dropped after len bytes of the piece: the first of a
// run that a line feed does not follow is noted, as lines run together
// there.
void line_reader::drop_carriage_return(placement_line &line, std::size_t len)
{
    if (dropped_cr_count_ < LINE_BUF_CHARS)
        dropped_crs_[dropped_cr_count_++] = static_cast<std::uint8_t>(len);
    if (!lone_carriage_return())
        return;
    if ((line.flags & LINE_LONE_CR) == 0) {
        line.flags |= LINE_LONE_CR;
        line.lone_cr_at = len;
    }
    if (lone_cr_count_ < LINE_BUF_CHARS)
        lone_crs_[lone_cr_count_++] = static_cast<std::uint8_t>(len);
}

// The Ctrl-Z just read after len bytes of the piece ends the input; where
// it stood and where the bytes after it begin are kept.
void line_reader::end_at_ctrl_z(std::size_t len)
{
    input_over_ = true;
    ctrl_z_line_ = cursor_.lines_ended + 1;
    ctrl_z_column_ = line_offset_ + line_crs_ + len + dropped_cr_count_ + 1;
    after_ctrl_z_ = cursor_.pos;
    cursor_.pos = end_;
}

// Gathers the bytes of the next piece in line_buf, across blocks if need
// be, up to its line feed, MAX_LINE_CHARS bytes, the end of the input or
// a Ctrl-Z: first those of a cut field taken ahead. Returns how many it
// holds.
std::size_t line_reader::gather_piece(placement_line &line)
{
    std::size_t len = cut_rest_size_;
    std::memcpy(line_buf_, cut_rest_, len);
    cut_rest_size_ = 0;
    while (len < MAX_LINE_CHARS) {
        if (!byte_ahead())
            break;
        const char c = block_[cursor_.pos++];
        if (c == '\r') {
            drop_carriage_return(line, len);
            continue;
        }
        if (c == CTRL_Z && lines_ != lines_read::past_ctrl_z) {
            end_at_ctrl_z(len);
            break;
        }
        line_buf_[len++] = c;
        if (c == '\n')
            break;
    }
    return len;
}

// The file's first piece tells how it is encoded: a UTF-8 byte order mark
// begins its text, or it is UTF-16 text.
void line_reader::note_file_start(placement_line &line, std::string_view piece) const
{
    if (reading_ != piece_reading::file_start)
        return;
    if (piece.starts_with(BOM_UTF8))
        line.flags |= LINE_BOM_UTF8;
    else if (begins_as_utf16(piece))
        line.flags |= LINE_UTF16;
}

// Takes ahead the rest of a field cut at the piece's end, up to white
// space or a control byte, as the next piece will begin with it: the
// bytes are moved out of the block, which a refill may overwrite.
std::string_view line_reader::take_cut_rest()
{
    std::size_t size = 0;
    while (size < CUT_FIELD_REST_MAX && byte_ahead()) {
        const char c = block_[cursor_.pos];
        if (is_white_space(c) || is_control_byte(c))
            break;
        cut_rest_[size++] = c;
        ++cursor_.pos;
    }
    cut_rest_size_ = size;
    return {cut_rest_, size};
}

// A piece of MAX_LINE_CHARS characters without its line feed is cut, and
// the next piece goes on with the same line, put together byte by byte;
// after any other, common lines are read from the stretch again.
void line_reader::note_cut(placement_line &line, std::size_t len)
{
    line.cut_rest = {};
    const bool cut = len == MAX_LINE_CHARS && !line.ends_line;
    reading_ = cut ? piece_reading::by_bytes : piece_reading::from_stretch;
    line_offset_ = cut ? line_offset_ + len : 0;
    line_crs_ = cut ? line_crs_ + dropped_cr_count_ : 0;
    if (!cut)
        return;
    if (cut_inside_number()) {
        line.flags |= LINE_CUT;
        line.cut_rest = take_cut_rest();
    }
    read_bytewise_from_here();
}

// The bitmaps of the text of size bytes in line_buf, as a common line's.
void line_reader::take_bitmaps(placement_line &line, std::size_t size) const
{
    const chunk_bytes first = load_chunk(line_buf_), second = load_chunk(line_buf_ + CHUNK_BYTES);
    line.spaces = below(bitmap(space_bytes(first)), size);
    line.digits = below(bitmap(digit_bytes(first)), size);
    line.stars = below(bitmap(star_bytes(first)), size) |
                 std::uint64_t{below(bitmap(star_bytes(second)), size - std::min(size, CHUNK_BYTES)) != 0} << 63;
}

// Any piece that is not a common line: put together byte by byte in
// line_buf, with its flags and bitmaps.
bool line_reader::read_piece(placement_line &line)
{
    line.flags = (reading_ == piece_reading::by_bytes ? unsigned{LINE_CONTINUES} : 0u) | carried_flags_;
    line.lone_cr_at = 0;
    // A lone carriage return carried over from before the piece stands at
    // its start.
    lone_cr_count_ = (carried_flags_ & LINE_LONE_CR) != 0;
    lone_crs_[0] = 0;
    dropped_cr_count_ = 0;
    carried_flags_ = 0;
    const std::size_t len = gather_piece(line);
    if (len == 0)
        return false;
    line.number = cursor_.lines_ended + 1;
    line.ends_line = line_buf_[len - 1] == '\n';
    line.offset = line_offset_;
    piece_crs_before_ = line_crs_;
    last_unended_ = !line.ends_line;
    cursor_.lines_ended += line.ends_line;
    const std::string_view piece(line_buf_, len - line.ends_line);
    note_file_start(line, piece);
    note_cut(line, len);
    const std::size_t size = text_before_nul(line, piece);
    line_buf_[size] = line.ends_line ? '\n' : '\0';  // no number runs on past the text
    line.text = std::string_view(line_buf_, size);
    take_bitmaps(line, size);
    return true;
}

bool line_reader::read_other_line(placement_line &line)
{
    if (reading_ == piece_reading::from_stretch) {
        if (cursor_.pos - stretch_ >= STRETCH_BYTES) {
            classify_stretch();
            if (read_common_line(line))
                return true;
        }
        if (cursor_.pos == end_ && !input_over_) {
            if (!refill()) {
                line = {};
                return false;
            }
            if (read_common_line(line))
                return true;
        }
    }
    if (read_piece(line))
        return true;
    line = {};
    return false;
}

bool line_reader::read_past_ctrl_z()
{
    if (ctrl_z_line_ == 0)
        return false;
    lines_ = lines_read::past_ctrl_z;
    input_over_ = false;
    cursor_.pos = after_ctrl_z_;
    // The bytes after it are a piece of their own, put together byte by
    // byte: the stretch's bitmaps are not taken for them. A Ctrl-Z before
    // any piece leaves the next one the file's first.
    if (reading_ != piece_reading::file_start)
        reading_ = piece_reading::by_bytes;
    read_bytewise_from_here();
    line_offset_ = 0;
    line_crs_ = 0;
    carried_flags_ = 0;
    return true;
}

void line_reader::read_past_end_marker()
{
    lines_ = lines_read::past_end_marker;
    if (reads_ == input_reads::to_end_marker) {
        reads_ = input_reads::no_further;
        // A stream's last line read may go on in bytes not read yet: the
        // lines handed out end at the last line feed read.
        const std::string_view rest(block_ + cursor_.pos, end_ - cursor_.pos);
        const std::size_t last = rest.rfind('\n');
        end_ = cursor_.pos + (last == std::string_view::npos ? 0 : last + 1);
        block_[end_] = block_[end_ + 1] = '\0';
    }
    // The stretch's bitmaps were taken of the bytes before.
    read_bytewise_from_here();
}

std::size_t line_reader::column_in_line(const placement_line &line, std::size_t at) const
{
    // A common line stands in the block and holds no carriage return.
    if (line.text.data() != line_buf_)
        return line.offset + at + 1;
    // Those at the text's end begin its line end.
    std::size_t crs = piece_crs_before_;
    for (std::size_t i = 0; i < dropped_cr_count_; ++i)
        crs += dropped_crs_[i] < at || (dropped_crs_[i] == at && at < line.text.size());
    return line.offset + crs + at + 1;
}
