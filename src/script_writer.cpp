#include "script_writer.h"

#include <bit>
#include <cerrno>
#include <cstring>

#include "formats.h"

namespace {

// "00" to "99", for writing two digits at a time.
constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr std::uint32_t POWERS_OF_TEN[] = {1,      10,      100,      1000,      10000,
                                           100000, 1000000, 10000000, 100000000, 1000000000};

int digit_count(std::uint32_t n)
{
    n |= 1;  // the same count, and no special case for 0
    // 1233 / 4096 is just above log10(2): a first guess from the bit count,
    // one too low at most.
    int guess = (std::bit_width(n) * 1233) >> 12;
    return guess - (n < POWERS_OF_TEN[guess]) + 1;
}

// Writes the number text (a "-" when negative, then the decimal digits)
// at to and returns the end of it.
char *put_number(char *to, bool negative, std::uint32_t magnitude)
{
    if (negative)
        *to++ = '-';
    char *end = to + digit_count(magnitude);
    char *d = end;
    for (; magnitude >= 100; magnitude /= 100) {
        d -= 2;
        std::memcpy(d, DIGIT_PAIRS + 2 * (magnitude % 100), 2);
    }
    if (magnitude >= 10) {
        d -= 2;
        std::memcpy(d, DIGIT_PAIRS + 2 * magnitude, 2);
    } else {
        *--d = static_cast<char>('0' + magnitude);
    }
    return end;
}

void make_room(script_writer &out, std::size_t n)
{
    if (out.block_size - out.used < n)
        flush_script(out);
}

}  // namespace

bool flush_script(script_writer &out)
{
    if (out.used != 0 && out.write_error == 0 &&
        !out.write(out.sink, out.block, out.used))
        out.write_error = errno;
    out.used = 0;
    return out.write_error == 0;
}

void put_text(script_writer &out, std::string_view text)
{
    while (!text.empty()) {
        make_room(out, 1);
        std::size_t n = text.size();
        if (n > out.block_size - out.used)
            n = out.block_size - out.used;
        std::memcpy(out.block + out.used, text.data(), n);
        out.used += n;
        text.remove_prefix(n);
    }
}

void put_record(script_writer &out, bool x_negative, std::uint32_t x_magnitude,
                bool y_negative, std::uint32_t y_magnitude)
{
    make_room(out, RECORD_LINE_MAX);
    char *to = out.block + out.used;
    std::memcpy(to, RECORD_PREFIX.data(), RECORD_PREFIX.size());
    to += RECORD_PREFIX.size();
    to = put_number(to, x_negative, x_magnitude);
    *to++ = ' ';
    to = put_number(to, y_negative, y_magnitude);
    *to++ = ' ';
    std::memcpy(to, SCRIPT_LINE_END.data(), SCRIPT_LINE_END.size());
    to += SCRIPT_LINE_END.size();
    out.used = static_cast<std::size_t>(to - out.block);
}
