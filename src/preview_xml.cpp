// The picture's texts as XML: each byte sequence that is valid UTF-8 and
// allowed in XML kept, anything else a replacement character, so that
// whatever bytes a placement file holds, the picture stays well-formed.
#include "preview_xml.h"

#include <algorithm>
#include <cstdint>

#include "classify_chunks.h"
#include "hex_escape.h"
#include "utf8_text.h"

// Takes one character per call, always at least one byte, so the loops of xml_text and
// xml_kept_bytes end. The caller keeps i below bytes.size(), as bytes[i] is read unchecked.
std::size_t append_xml_char(std::string_view bytes, std::size_t i, std::string &out)
{
    static const std::string_view replacement = "\xef\xbf\xbd";
    // Where char is signed, a byte from 0x80 on would be negative and pass for ASCII below.
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
        switch (b) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // Both quotes are escaped so that the text can also stand in an attribute value, whichever
        // quote encloses it.
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if (is_shown_escaped(static_cast<char>(b)))
                out += replacement;
            else
                out += static_cast<char>(b);
        }
        return 1;
    }
    const std::size_t length = utf8_length(bytes, i);
    if (length == 0) {
        out += replacement;
        // Only the one bad byte is passed over, as the next may begin a valid character.
        return 1;
    }
    out.append(bytes.substr(i, length));
    return length;
}

std::string xml_text(std::string_view bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size();)
        i += append_xml_char(bytes, i, text);
    return text;
}

// Measures by writing the text to scratch, so an escape counts at its full length. With "a&b" and
// a budget of 6, "a&amp;" fills all 6 and "b" goes over: the result is 1, leaving room for "a…", 4
// bytes.
std::size_t xml_kept_bytes(std::string_view bytes, std::size_t budget, bool &cut)
{
    std::string scratch;
    std::size_t fits = 0, fits_with_ellipsis = 0;  // bytes whose text fits, and fits with room for "…"
    for (std::size_t i = 0; i < bytes.size();) {
        i += append_xml_char(bytes, i, scratch);
        if (scratch.size() > budget) {
            cut = true;
            return fits_with_ellipsis;
        }
        fits = i;
        if (scratch.size() + ELLIPSIS.size() <= budget)
            fits_with_ellipsis = i;
    }
    cut = false;
    return fits;
}

std::string shown_bytes(std::string_view bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = b < 0x80 ? 1 : utf8_length(bytes, i);
        // Doubled, so that a backslash and "x01" in the file differ from an escaped byte 1.
        if (b == '\\')
            text += "\\\\";
        else if (length == 0 || is_shown_escaped(static_cast<char>(b)))
            append_hex_escape(text, "\\x", b);
        else
            text.append(bytes.substr(i, length));
        i += length == 0 ? 1 : length;
    }
    return text;
}

// Counts the bytes as they stand, without XML's escapes: "a…" with a budget of 3 keeps 1, as the
// "…" needs 3 more.
std::size_t kept_bytes(std::string_view bytes, std::size_t budget)
{
    std::size_t kept = 0;
    while (kept < bytes.size()) {
        const std::size_t length = std::max<std::size_t>(utf8_length(bytes, kept), 1);
        if (kept + length > budget)
            break;
        kept += length;
    }
    return kept;
}
