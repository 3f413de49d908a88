// UTF-8 as the program checks it, for the warnings, the names the
// messages show and the picture's XML alike: the length of a valid
// character, or none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// How many bytes the UTF-8 character at i takes: 1 for ASCII, 0 where the
// bytes there are no valid UTF-8 (a stray byte, a sequence cut short or
// too long, a surrogate, a code point past U+10FFFF, U+FFFE or U+FFFF).
inline std::size_t utf8_length(std::string_view bytes, std::size_t i)
{
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80)
        return 1;
    // Its length from the first byte, then that many continuation bytes
    // and a code point that is shortest, no surrogate and no more than
    // U+10FFFF, nor U+FFFE or U+FFFF.
    const std::size_t length = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 0;
    std::uint32_t code = length == 4 ? b & 0x07u : length == 3 ? b & 0x0fu : b & 0x1fu;
    bool valid = length != 0 && i + length <= bytes.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
        const auto c = static_cast<unsigned char>(bytes[i + k]);
        valid = (c & 0xc0) == 0x80;
        code = code << 6 | (c & 0x3fu);
    }
    static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && code >= least[length] && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff) &&
            code != 0xfffe && code != 0xffff;
    return valid ? length : 0;
}
