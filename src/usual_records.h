// The usual record seen from a common line's bitmaps and a few of its
// bytes, and the run of usual records converted in registers: a kernel,
// built once for each instruction set the kernel table has, each build in
// its instruction set's own namespace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>

#include "byte_scan.h"
#include "classify_chunks.h"
#include "formats.h"
#include "common_lines.h"
#include "script_writer.h"

// The usual record's script text, X's digits to Y's end, where it stands
// in its line: it begins at byte x of the line, holds size bytes, and Y's
// sign or first digit is y bytes into it. X's sign, where it has one, is
// the byte before it.
struct usual_script {
    std::size_t x, size, y;
};

// What the first look at a record line finds.
enum class first_look : unsigned char { left_out, usual, other };

// The usual record's text is shorter than this, so that no bit looked at
// lies past a bitmap's last.
inline constexpr std::size_t USUAL_RECORD_MAX = CHUNK_BYTES - 3;
static_assert(USUAL_RECORD_MAX < std::numeric_limits<std::uint64_t>::digits,
              "the bit of the byte after the text is in the bitmaps' word");

// Each of the usual record's numbers has one to this many digits.
inline constexpr std::size_t USUAL_DIGITS_MAX = 7;

// The script text at most: X's digits, a space, Y's sign and digits. The
// writer copies 16 bytes of it at once, so that it is taken whole.
inline constexpr std::size_t USUAL_SCRIPT_TEXT_MAX = USUAL_DIGITS_MAX + 1 + 1 + USUAL_DIGITS_MAX;
static_assert(USUAL_SCRIPT_TEXT_MAX <= 16);
static_assert(RECORD_PREFIX.size() + 1 + USUAL_SCRIPT_TEXT_MAX + sizeof RECORD_END_WORD <= RECORD_ROOM,
              "the usual record's line, with the words written past it, fits in a record's room");

// The places of a run of usual records that the pass keeps in registers:
// where the next line starts in the stretch, how many lines and records
// the run has read and placed, and where the next script line goes.
struct usual_record_run {
    std::size_t at;
    unsigned long lines, placed;
    char *to;
};

inline namespace ZIRK_VECTOR_ISA {

// What a record's first byte alone says of it: a reference beginning with
// LEFT_OUT_REF leaves it out, and no reference (the line begins with a
// separator), the SECTION_END that ends a section, or a reference that
// may be a number (a row whose reference is missing, warned about) make
// it no usual one. A plain array, so that looking in it calls nothing.
struct first_byte_looks {
    first_look of[256];
};

inline constexpr first_byte_looks FIRST_BYTE_LOOK = [] {
    first_byte_looks look{};
    for (std::size_t b = 0; b < std::size(look.of); ++b) {
        const auto c = static_cast<char>(b);
        const bool may_be_number = (c >= '0' && c <= '9') || c == '-' || c == '+';
        look.of[b] = c == LEFT_OUT_REF                                           ? first_look::left_out
                     : separates_fields(c) || c == SECTION_END || may_be_number ? first_look::other
                                                                                : first_look::usual;
    }
    return look;
}();

// What byte c, a record's first, says of it.
constexpr first_look look_of_first_byte(char c)
{
    return FIRST_BYTE_LOOK.of[static_cast<unsigned char>(c)];
}

static_assert(look_of_first_byte(LEFT_OUT_REF) == first_look::left_out && look_of_first_byte('R') == first_look::usual);
static_assert(look_of_first_byte('7') == first_look::other && look_of_first_byte('-') == first_look::other &&
              look_of_first_byte(FIELD_SEPARATOR) == first_look::other &&
              look_of_first_byte(SECTION_END) == first_look::other);

// The byte after a record's text, as look_at_record is given it, is no
// space and no digit: a common line's text ends at its line end, a
// control byte, and a line put together byte by byte has no bits past its
// text. So a count of digits or the search for a space stops at the
// text's end at the latest, and a field followed by a space ends inside
// the text.
constexpr bool ends_a_record_text(char c)
{
    return !separates_fields(c) && !(c >= '0' && c <= '9');
}

static_assert([] {
    for (unsigned char c = 0; c < CONTROL_BYTES_END; ++c)
        if (!ends_a_record_text(static_cast<char>(c)))
            return false;
    return true;
}());

// How many digits the digits bitmap has from bit from on.
inline std::size_t digits_from(std::uint64_t digits, std::size_t from)
{
    return lowest_bit(~(digits >> from));
}

// Whether a count of digits is one to USUAL_DIGITS_MAX. Less one, as an
// unsigned count, no digit at all wraps to the largest count, so that one
// comparison leaves out both no number and too long a one.
constexpr bool is_usual_digit_count(std::size_t count)
{
    return count - 1 < USUAL_DIGITS_MAX;
}

static_assert(!is_usual_digit_count(0) && is_usual_digit_count(1) && is_usual_digit_count(USUAL_DIGITS_MAX) &&
              !is_usual_digit_count(USUAL_DIGITS_MAX + 1));

// Whether the count digits at p make a usual number's digits, which the
// script takes as they stand: one to USUAL_DIGITS_MAX of them, the first
// no "0" (the script has no leading zeros, and a zero's sign is for the
// other path's rules). p[0] is inside the text or the byte after it, so
// that it may be looked at when there is no digit.
inline bool are_usual_digits(const char *p, std::size_t count)
{
    return is_usual_digit_count(count) && p[0] != '0';
}

// The usual record, whose reference begins the text and is not left out:
// one space, X, one space, Y, each "-" or nothing then one to seven digits
// of which the first is no "0", Y followed by a space or the text's end,
// so that neither warrants a warning. Its X and Y are written as they
// stand. Said from the bitmaps of the size bytes at p (whose bits past the
// text may be anything, but that the byte after it is no space and no
// digit: ends_a_record_text) and a few of its bytes; other for any other
// record but one left out for its reference, and for any line that ends a
// section. For the usual record alone, script is set to its script text.
[[gnu::always_inline]] inline first_look look_at_record(const char *p, std::size_t size, std::uint64_t spaces,
                                                        std::uint64_t digits, usual_script &script)
{
    if (size >= USUAL_RECORD_MAX)
        return first_look::other;
    if (const first_look look = look_of_first_byte(p[0]); look != first_look::usual)
        return look;
    // The reference ends at the first space, which must be in the text.
    const std::size_t ref_end = lowest_bit(spaces);
    if (ref_end >= size)
        return first_look::other;
    const bool x_minus = p[ref_end + 1] == '-';
    const std::size_t x = ref_end + 1 + x_minus;
    const std::size_t x_count = digits_from(digits, x);
    // X is followed by a space, and so ends inside the text.
    if (!are_usual_digits(p + x, x_count) || !separates_fields(p[x + x_count]))
        return first_look::other;
    const std::size_t y_sign = x + x_count + 1;
    const std::size_t y = y_sign + (p[y_sign] == '-');
    const std::size_t y_count = digits_from(digits, y);
    const std::size_t y_end = y + y_count;
    if (!are_usual_digits(p + y, y_count) || (!separates_fields(p[y_end]) && y_end != size))
        return first_look::other;
    script = {x, y_end - x, y_sign - x};
    return first_look::usual;
}

// Converts common lines of the stretch from run.at on while they are usual
// records or records left out, writing the usual ones' script lines at
// run.to, which has room for them up to run_end. Stops at run_end, at a
// line that is no common line, or before a common line that is another
// record, which the pass then reads as a line of its own.
template <bool bottom>
[[gnu::always_inline]] inline void convert_usual_records(const char *text, const reader_bitmaps &bitmaps,
                                                         usual_record_run &run, std::size_t run_end)
{
    std::size_t at = run.at;
    unsigned long usual = 0, left_out = 0;
    char *to = run.to;
    while (at < run_end) {
        common_line line;
        if (!find_common_line(text, bitmaps, at, line))
            break;
        usual_script script;
        const first_look look = look_at_record(line.text, line.size, line.spaces, line.digits, script);
        if (look == first_look::other) [[unlikely]]
            break;
        at = line.next;
        if (look == first_look::usual) {
            // The line is written only now that the record is known to be
            // usual.
            const char *script_text = line.text + script.x;
            const bool x_negative = script_text[-1] == '-';
            to = write_usual_record_end(write_usual_record_start(to, x_negative != bottom, script_text), script.size);
            ++usual;
        } else {
            ++left_out;
        }
    }
    run = {at, run.lines + usual + left_out, run.placed + usual, to};
}

[[gnu::always_inline]] inline void convert_usual_records_of_side(const stretch_view &view, usual_record_run &run,
                                                                 std::size_t run_end, bool bottom)
{
    if (bottom)
        convert_usual_records<true>(view.text, *view.bitmaps, run, run_end);
    else
        convert_usual_records<false>(view.text, *view.bitmaps, run, run_end);
}

}  // inline namespace ZIRK_VECTOR_ISA
