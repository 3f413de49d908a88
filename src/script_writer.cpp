#include "script_writer.h"

#include <cerrno>
#include <cstring>

#include "formats.h"

namespace {

// Writes the number text (a "-" when negative, then the decimal digits)
// at to and returns the end of it.
char *put_number(char *to, bool negative, std::uint32_t magnitude)
{
    char digits[NUMBER_TEXT_MAX];
    char *d = digits + sizeof digits;
    do {
        *--d = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        *--d = '-';
    std::size_t n = static_cast<std::size_t>(digits + sizeof digits - d);
    std::memcpy(to, d, n);
    return to + n;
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
