// The command script's output side: script lines gathered in a block and
// handed to the sink a whole block at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "byte_scan.h"
#include "formats.h"

// A number's text as a record line shows it: "-" for a negative value or
// negative zero, then the digits without leading zeros, held in two words,
// the first digit the lowest byte of low. What the words hold past the
// digits is of no account, as the rest of the record line is written over
// it.
struct number_text {
    std::uint64_t low, high;
    std::size_t digits;  // 1 to NUMBER_TEXT_MAX - 1
    bool negative;
};

// The text of a whole number given as its sign and its magnitude, so that
// negative zero and 2147483648 keep their own texts.
number_text integer_text(bool negative, std::uint32_t magnitude);

// Room a record line needs in the block: the line, and the words past it
// that writing its numbers may overwrite.
inline constexpr std::size_t RECORD_ROOM = RECORD_LINE_MAX + 16;


// Writes all size bytes. Returns false, with errno set, when it cannot.
using write_fn = bool (*)(void *sink, const char *buf, std::size_t size);

struct script_writer {
    write_fn write;
    void *sink;
    char *block;  // storage for one block of output, block_size bytes
    std::size_t block_size;  // at least RECORD_ROOM

    std::size_t used = 0;
    int write_error = 0;  // errno of the first write that failed, or 0
};

// Appends text, which holds whole script lines with their line ends.
void put_text(script_writer &out, std::string_view text);

// Hands what is gathered to the sink. Returns false once any write failed.
bool flush_script(script_writer &out);

// The bytes of text, at most eight, as the word that store_word writes as
// those bytes.
constexpr std::uint64_t text_word(std::string_view text)
{
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        word |= std::uint64_t{static_cast<unsigned char>(text[i])} << 8 * i;
    return word;
}

// A record line's start with a "-" after it, which X's digits go over
// when it has no sign, and its end, a space and the line end: each
// written as one word.
inline constexpr std::uint64_t RECORD_START_WORD = text_word(RECORD_PREFIX) | text_word("-") << 8 * RECORD_PREFIX.size();
inline constexpr std::uint64_t RECORD_END_WORD = text_word(" ") | text_word(SCRIPT_LINE_END) << 8;

// The kernels write the usual record's line with these: they have names
// of the instruction set's own (byte_scan.h).
inline namespace ZIRK_VECTOR_ISA {

// Writes at to, which has RECORD_ROOM bytes of room, the start of the
// usual record's line whose X has the sign given and whose script text,
// from X's digits to Y's end, is at script_text, of which 16 bytes are
// copied. Returns where that text went.
[[gnu::always_inline]] inline char *write_usual_record_start(char *to, bool x_negative, const char *script_text)
{
    constexpr std::size_t prefix = RECORD_PREFIX.size();  // no call, even unoptimised
    store_word(to, RECORD_START_WORD);
    to += prefix + x_negative;
    copy_16_bytes(to, script_text);
    return to;
}

// Ends the line whose script text of size bytes went to text_to. Returns
// its end.
[[gnu::always_inline]] inline char *write_usual_record_end(char *text_to, std::size_t size)
{
    constexpr std::size_t line_end = SCRIPT_LINE_END.size();  // no call, even unoptimised
    store_word(text_to + size, RECORD_END_WORD);
    return text_to + size + 1 + line_end;
}

}  // inline namespace ZIRK_VECTOR_ISA

// Room in the block for lines written straight into it: size bytes from
// to, at least RECORD_ROOM.
struct script_room {
    char *to;
    std::size_t size;
};

// Hands what is gathered to the sink when less than RECORD_ROOM is left.
inline script_room reserve_room(script_writer &out)
{
    if (out.block_size - out.used < RECORD_ROOM)
        flush_script(out);
    return {out.block + out.used, out.block_size - out.used};
}

// Takes what was written into the room, up to end, as gathered.
inline void commit_room(script_writer &out, const char *end)
{
    out.used = static_cast<std::size_t>(end - out.block);
}

// Appends the line of a usual record.
inline void put_usual_record(script_writer &out, bool x_negative, const char *script_text, std::size_t size)
{
    commit_room(out, write_usual_record_end(write_usual_record_start(reserve_room(out).to, x_negative, script_text),
                                            size));
}

// Appends the record line of X and Y.
inline void put_record(script_writer &out, number_text x, number_text y)
{
    char *to = reserve_room(out).to;
    std::memcpy(to, RECORD_PREFIX.data(), RECORD_PREFIX.size());
    to += RECORD_PREFIX.size();
    for (const number_text &number : {x, y}) {
        *to = '-';  // without a branch: the digits go over it when there is no sign
        to += number.negative;
        store_word(to, number.low);
        store_word(to + 8, number.high);
        to += number.digits;
        *to++ = ' ';
    }
    std::memcpy(to, SCRIPT_LINE_END.data(), SCRIPT_LINE_END.size());
    commit_room(out, to + SCRIPT_LINE_END.size());
}
