// The line reader: takes the bytes of a placement file in large blocks and
// hands them out as the lines the conversion pass walks, under the
// placement file's text rules (carriage returns dropped, the first Ctrl-Z
// ends the input, lines handed out in pieces of at most MAX_LINE_CHARS).
//
// Each stretch of a block is classified once, a chunk at a time, into the
// bitmaps of the byte classes (classify_chunks.h); a common line is cut
// out of them with a few bit operations and handed out where it stands in
// the block.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "byte_scan.h"
#include "classify_chunks.h"
#include "common_lines.h"
#include "formats.h"
#include "kernels.h"

// What the reader noticed about a piece's bytes, which the pass may want
// to tell the user about. Only pieces put together byte by byte have any.
enum line_flag : unsigned {
    LINE_CONTINUES = 1,  // the piece continues a line longer than MAX_LINE_CHARS - 1 characters
    LINE_LONE_CR = 2,    // a carriage return in it was followed by no line feed
    LINE_NUL = 4,        // a NUL cut its text short
    LINE_BOM_UTF8 = 8,   // the file begins with a UTF-8 byte order mark, which begins the text
    LINE_UTF16 = 16,     // the file begins as UTF-16 text: a UTF-16 byte order mark, or every other byte NUL
    LINE_CUT = 32,       // the piece was cut inside a number: the next piece begins with a digit
};

// Of a field cut where its long line is cut, the reader takes ahead up to
// this many bytes of the rest, for a warning to quote the field whole.
inline constexpr std::size_t CUT_FIELD_REST_MAX = 48;

// One piece of a line of the placement file, as the pass sees it.
struct placement_line {
    // The piece up to its first NUL, without its line feed; it never holds
    // a carriage return. The byte right after it is a line feed, a carriage
    // return or a NUL, and the 80 bytes from its start may be loaded
    // whatever its length.
    std::string_view text;
    unsigned long number = 0;  // the line of the file it stands on, from 1
    bool ends_line = false;    // a line feed followed text in the piece
    // Bit i for text[i]: spaces and digits for i below 64, stars for i
    // below 63, and bit 63 of stars for every star from text[63] on.
    std::uint64_t spaces = 0, digits = 0, stars = 0;
    unsigned flags = 0;  // line_flag bits
    // The bytes of its line before the piece, for the columns of warnings:
    // 0 but for the pieces after the first of a long line.
    std::size_t offset = 0;
    std::size_t lone_cr_at = 0;      // with LINE_LONE_CR: where in the text a lone carriage return stood
    std::string_view after_nul = {}; // with LINE_NUL: the piece's bytes after its first NUL
    // With LINE_CUT: how the field cut at the piece's end goes on in the
    // next piece, up to white space or a control byte, CUT_FIELD_REST_MAX
    // bytes at most.
    std::string_view cut_rest = {};
};

// Pieces that are no common line are put together in a buffer of this
// size: one piece and a terminating NUL, with room to spare.
inline constexpr std::size_t LINE_BUF_CHARS = 128;

// A block's storage holds this many bytes past its block_size: the
// bitmaps are taken whole chunks at a time, past the last byte read.
inline constexpr std::size_t LINE_READ_AHEAD = 2 * CHUNK_BYTES;
static_assert(LINE_BUF_CHARS >= 2 * CHUNK_BYTES);

// Fills buf with up to size bytes of input. Returns the count, 0 at the end
// of the input, or -1 with errno set.
using read_fn = long (*)(void *source, char *buf, std::size_t size);

// How the reader reads the next piece.
enum class piece_reading : unsigned char {
    // The file's first piece, which may begin with a byte order mark, is
    // put together byte by byte.
    file_start,
    // The next piece is put together byte by byte: the rest of a cut
    // line, or the bytes after a Ctrl-Z.
    by_bytes,
    // Common lines are read from the stretch, any other piece byte by byte.
    from_stretch,
};

// Which lines the reader hands out.
enum class lines_read : unsigned char {
    the_pass,          // those the pass converts: a failed read fails the pass
    past_end_marker,   // those after the end marker, counted but not converted
    past_ctrl_z,       // the bytes after the Ctrl-Z that ended the input, a Ctrl-Z among them a byte like any other
};

// How far the input may be read: on past the end marker to its end, as a
// regular file may be; up to the end marker, as a stream, which may never
// end, is; and no further once a stream's reader went on past the end
// marker, over the bytes already read.
enum class input_reads : unsigned char {
    to_its_end,
    to_end_marker,
    no_further,
};

// The line value of a common line, the number of the line it stands on given.
inline placement_line line_value(const common_line &common, unsigned long number)
{
    const std::uint64_t live = (std::uint64_t{1} << common.size) - 1;
    return {std::string_view(common.text, common.size), number, true, common.spaces & live, common.digits & live, 0,
            0};
}

// Where a stretch that ends at pos would start: with it, no line is read
// from the stretch before reading moves on from pos.
constexpr std::size_t stretch_ending_at(std::size_t pos)
{
    return pos - STRETCH_BYTES;
}

// What the line reader is given: where its bytes come from, its block,
// how far the input may be read, and the kernels that classify the
// stretches, which the pass runs usual records with too.
struct line_input {
    read_fn read;
    void *source;
    char *block;  // storage for one block of input: block_size + LINE_READ_AHEAD bytes, zero-filled
    std::size_t block_size;
    const pass_kernels *kernels = &chosen_kernels();
    input_reads reads = input_reads::to_end_marker;
};

// Reads one placement file: the pass asks it for lines, and at the end
// how the input ended. What it is doing is named by piece_reading,
// lines_read and input_reads; the rest of its state is its own.
class line_reader {
public:
    explicit line_reader(const line_input &input)
        : read_(input.read), source_(input.source), block_(input.block), block_size_(input.block_size),
          kernels_(input.kernels), reads_(input.reads)
    {
    }
    // A piece put together byte by byte stands in the reader's own buffer.
    line_reader(const line_reader &) = delete;
    line_reader &operator=(const line_reader &) = delete;

    // Makes line the next piece of the input, whatever it is. Returns
    // false, with line empty, when there is none: at the end of the input,
    // after a Ctrl-Z, or after a read error.
    bool read_line(placement_line &line) { return read_common_line(line) || read_other_line(line); }

    // Once the pass is done with the lines, has the reader go on after the
    // Ctrl-Z that ended the input, handing out the bytes after it as lines
    // under the same rules. Returns false when no Ctrl-Z ended the input.
    // They are not converted, so a failure to read them fails nothing: it
    // ends them, and no read failure is kept.
    bool read_past_ctrl_z();

    // Once the pass has read its end marker, has the reader go on with the
    // lines after it, under the same rules: to the end of the input when
    // it may be read to its end, else up to the last line feed of the
    // bytes already read. They are not converted, so a failure to read
    // them fails nothing.
    void read_past_end_marker();

    // For the run of usual records, which reads common lines straight
    // from the stretch: makes view the stretch where reading goes on, or
    // returns false when the next line is not to be read from it.
    bool view_stretch(stretch_view &view) const
    {
        const std::size_t at = cursor_.pos - stretch_;
        if (at >= STRETCH_BYTES)
            return false;
        view = {block_ + stretch_, &bitmaps_, at};
        return true;
    }

    // Moves reading on to place at of the stretch, past lines more lines.
    void read_up_to(std::size_t at, unsigned long lines)
    {
        cursor_ = {stretch_ + at, cursor_.lines_ended + lines};
    }

    const pass_kernels &kernels() const { return *kernels_; }

    // The 1-based column of the line's byte at place at of its piece: the
    // bytes of the line before it, the carriage returns dropped among them.
    std::size_t column_in_line(const placement_line &line, std::size_t at) const;

    // Where in the last piece put together byte by byte each lone carriage
    // return stood, in order, as lone_cr_at: where lines ran together. One
    // carried over from before the piece stands at its start.
    std::span<const std::uint8_t> lone_carriage_returns() const { return {lone_crs_, lone_cr_count_}; }

    // Whether the last line read had no line end.
    bool last_line_unended() const { return last_unended_; }

    // What the reader can tell the pass about the input once it ended:
    // whether a read failed and its errno (or 0), whether a Ctrl-Z ended
    // it and where, and the line it ended on (the Ctrl-Z's, or the last
    // one read, ended or not).
    bool read_failed() const { return read_error_ != 0; }
    int read_failure() const { return read_error_; }
    bool ended_at_ctrl_z() const { return ctrl_z_line_ != 0; }
    unsigned long ctrl_z_line() const { return ctrl_z_line_; }
    std::size_t ctrl_z_column() const { return ctrl_z_column_; }
    unsigned long input_ended_on() const
    {
        return ctrl_z_line_ != 0 ? ctrl_z_line_ : cursor_.lines_ended + last_unended_;
    }

private:
    // Makes line the next piece of the input when it is a common line that
    // starts in the stretch, and moves reading past it. Returns false, with
    // nothing moved, for any other line.
    bool read_common_line(placement_line &line)
    {
        const std::size_t at = cursor_.pos - stretch_;
        common_line common;
        if (at >= STRETCH_BYTES || !find_common_line(block_ + stretch_, bitmaps_, at, common))
            return false;
        line = line_value(common, ++cursor_.lines_ended);
        cursor_.pos = stretch_ + common.next;
        return true;
    }

    // Makes line the next piece of the input when read_common_line does not.
    bool read_other_line(placement_line &line);

    // Has the reader take no line from the stretch's bitmaps until reading
    // has moved on: the next piece is put together byte by byte, or a
    // stretch is classified from it anew.
    void read_bytewise_from_here() { stretch_ = stretch_ending_at(cursor_.pos); }

    // The steps of a piece put together byte by byte (line_reader.cpp).
    void classify_stretch();
    bool refill();
    // Whether a byte is left to read, the block refilled if need be.
    bool byte_ahead() { return cursor_.pos != end_ || refill(); }
    bool lone_carriage_return();
    bool cut_inside_number();
    void drop_carriage_return(placement_line &line, std::size_t len);
    void end_at_ctrl_z(std::size_t len);
    std::size_t gather_piece(placement_line &line);
    void note_file_start(placement_line &line, std::string_view piece) const;
    std::string_view take_cut_rest();
    void note_cut(placement_line &line, std::size_t len);
    void take_bitmaps(placement_line &line, std::size_t size) const;
    bool read_piece(placement_line &line);

    // Where reading goes on: the unread bytes are block_[pos, end_), and
    // lines_ended line feeds were handed out.
    struct read_cursor {
        std::size_t pos;
        unsigned long lines_ended;
    };

    const read_fn read_;
    void *const source_;
    char *const block_;
    const std::size_t block_size_;
    const pass_kernels *const kernels_;

    std::size_t end_ = 0;  // the bytes read are block_[0, end_), and two NULs follow them
    // End of input, Ctrl-Z or read error seen: a flag of its own, as it
    // may end the input whichever lines are read, and reading past a
    // Ctrl-Z clears it.
    bool input_over_ = false;
    int read_error_ = 0;       // errno of the read that failed, or 0, before any Ctrl-Z
    read_cursor cursor_ = {};  // where reading goes on

    piece_reading reading_ = piece_reading::file_start;
    std::size_t line_offset_ = 0;  // bytes of the current line handed out in pieces before
    unsigned carried_flags_ = 0;   // flags of carriage returns dropped before the next piece
    bool last_unended_ = false;    // the last piece handed out ended no line

    // A Ctrl-Z that ended the input: its line and column (0: none), and
    // where the bytes after it begin in the block.
    unsigned long ctrl_z_line_ = 0;
    std::size_t ctrl_z_column_ = 0, after_ctrl_z_ = 0;

    input_reads reads_;
    lines_read lines_ = lines_read::the_pass;

    // The bitmaps of the block's bytes from stretch_ on. Whenever reading_
    // is not from_stretch, reading stands STRETCH_BYTES or more past
    // stretch_ (read_bytewise_from_here), which alone read_common_line and
    // view_stretch look at: no common line is read before the piece put
    // together byte by byte is done.
    std::size_t stretch_ = stretch_ending_at(0);
    reader_bitmaps bitmaps_ = {};

    char line_buf_[LINE_BUF_CHARS] = {};
    // The rest of a field cut at the last piece's end, taken ahead: the
    // next piece begins with these bytes.
    char cut_rest_[CUT_FIELD_REST_MAX] = {};
    std::size_t cut_rest_size_ = 0;
    // Where in the last piece put together byte by byte each lone carriage
    // return stood, as lone_cr_at, for the lines run together there.
    std::uint8_t lone_crs_[LINE_BUF_CHARS] = {};
    std::size_t lone_cr_count_ = 0;
    // Where in that piece each carriage return dropped stood, as
    // lone_crs_, so that columns count them: a column is a byte of the
    // line. line_crs_ counts those of the line's pieces before.
    std::uint8_t dropped_crs_[LINE_BUF_CHARS] = {};
    std::size_t dropped_cr_count_ = 0;
    std::size_t line_crs_ = 0, piece_crs_before_ = 0;
};
