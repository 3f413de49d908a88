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

// The longest text write_usual_start copies: two numbers of seven digits,
// a space and a sign. It is copied 16 bytes at once.
inline constexpr std::size_t SPAN_TEXT_MAX = 16;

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

// Writes at to, which has RECORD_ROOM bytes of room, the start of the
// record line whose X has the sign given and whose text from X's digits
// to Y's end is at span, of which SPAN_TEXT_MAX bytes are copied. Returns
// where that text went.
[[gnu::always_inline]] inline char *write_usual_start(char *to, bool x_negative, const char *span)
{
    store_word(to, RECORD_START_WORD);
    to += RECORD_PREFIX.size() + x_negative;
    copy_16_bytes(to, span);
    return to;
}

// Ends the line whose text of size bytes went to span_to. Returns its end.
[[gnu::always_inline]] inline char *write_usual_end(char *span_to, std::size_t size)
{
    store_word(span_to + size, RECORD_END_WORD);
    return span_to + size + 1 + SCRIPT_LINE_END.size();
}

// Appends the same line.
inline void put_usual_record(script_writer &out, bool x_negative, const char *span, std::size_t size)
{
    if (out.block_size - out.used < RECORD_ROOM)
        flush_script(out);
    char *end = write_usual_end(write_usual_start(out.block + out.used, x_negative, span), size);
    out.used = static_cast<std::size_t>(end - out.block);
}

// Appends the record line of X and Y.
inline void put_record(script_writer &out, number_text x, number_text y)
{
    if (out.block_size - out.used < RECORD_ROOM)
        flush_script(out);
    char *to = out.block + out.used;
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
    to += SCRIPT_LINE_END.size();
    out.used = static_cast<std::size_t>(to - out.block);
}
