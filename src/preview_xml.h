// The picture's texts as XML: bytes of the placement file made valid UTF-8
// with the characters XML gives a meaning escaped, and cut to a budget of
// bytes at a character's end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What a text cut short ends with: "…".
inline constexpr std::string_view ELLIPSIS = "\xe2\x80\xa6";

// The character of bytes at i as XML text appended to out; returns the
// bytes it takes. Valid UTF-8 is kept, anything else is a replacement
// character, and the characters XML gives a meaning are escaped.
std::size_t append_xml_char(std::string_view bytes, std::size_t i, std::string &out);

// Bytes of the placement file as XML text, a character at a time as
// append_xml_char writes it.
std::string xml_text(std::string_view bytes);

// Bytes of a reference as the picture shows them, before they are made
// XML text: valid UTF-8 kept, a control byte or a byte that is no UTF-8
// written "\xNN" and a backslash "\\", as the log quotes them, so that
// references that differ are shown differently.
std::string shown_bytes(std::string_view bytes);

// How many of the first bytes, up to a character's end (a byte that is
// no UTF-8 a character of its own), are at most budget bytes.
std::size_t kept_bytes(std::string_view bytes, std::size_t budget);

// How many of the first bytes, up to a character's end, to keep so that
// their XML text takes at most budget bytes, the "…" of a text cut
// included; cut says whether the text goes on past them.
std::size_t xml_kept_bytes(std::string_view bytes, std::size_t budget, bool &cut);
