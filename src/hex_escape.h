// A byte that is not shown as itself, written as a marker and two
// lower-case hex digits: "\x1b" in the quoted texts of messages.
#pragma once

#include <string>
#include <string_view>

inline void append_hex_escape(std::string &out, std::string_view marker, unsigned char byte)
{
    static constexpr char HEX_DIGITS[] = "0123456789abcdef";
    out.append(marker).append(1, HEX_DIGITS[byte >> 4]).append(1, HEX_DIGITS[byte & 15]);
}
