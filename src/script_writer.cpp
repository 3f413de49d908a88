// The script writer's block: number texts made a word at a time, text
// appended, and the block handed to the sink.
#include "script_writer.h"

#include <cerrno>
#include <cstring>

#include "byte_scan.h"
#include "formats.h"

number_text integer_text(bool negative, std::uint32_t magnitude)
{
    constexpr std::uint32_t eight_digits_end = 100000000;
    const std::uint64_t zeros = '0' * BYTE_ONES;
    if (magnitude < eight_digits_end) {
        std::uint64_t digits = eight_digit_values(magnitude);
        // Leading zero digits are zero bytes at the low end; 0 keeps its last digit.
        std::size_t leading = static_cast<std::size_t>(std::countr_zero(digits | std::uint64_t{1} << 56)) / 8;
        return {(digits + zeros) >> (8 * leading), 0, 8 - leading, negative};
    }
    // Nine or ten digits: the one or two above the last eight go first.
    char text[16] = {};
    char *to = text;
    std::uint32_t high = magnitude / eight_digits_end;
    if (high >= 10)
        *to++ = static_cast<char>('0' + high / 10);
    *to++ = static_cast<char>('0' + high % 10);
    store_word(to, eight_digit_values(magnitude % eight_digits_end) + zeros);
    return {load_word(text), load_word(text + 8), static_cast<std::size_t>(to + 8 - text), negative};
}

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
        if (out.used == out.block_size)
            flush_script(out);
        std::size_t n = text.size();
        if (n > out.block_size - out.used)
            n = out.block_size - out.used;
        std::memcpy(out.block + out.used, text.data(), n);
        out.used += n;
        text.remove_prefix(n);
    }
}
