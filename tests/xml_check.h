// A check that a text is well-formed XML of the kind the picture is: a
// declaration, elements with quoted attributes, text and the five named
// entities or numeric ones, every character valid UTF-8 that XML allows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Empty when text is well-formed, else what is wrong and where.
inline std::string xml_fault(std::string_view text)
{
    // Byte offsets count from 0 at the start of text, the declaration included.
    auto at = [&](std::size_t i, const std::string &what) { return what + " at byte " + std::to_string(i); };
    // Characters: UTF-8, no control character but tab, line feed and CR.
    for (std::size_t i = 0; i < text.size();) {
        // The cast matters where char is signed: without it a byte such as 0xc3 would compare as
        // negative and pass for ASCII.
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length, tested from the highest range down: 0xc3 gives 2, 0xe2
        // gives 3. Bytes 0x80 to 0xc1 give 0, being either continuation bytes or leads that could
        // only start an overlong form.
        std::size_t length = b < 0x80 ? 1 : b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc2 ? 2 : 0;
        // Refusing a character cut off by the end of text here keeps text[i + k] below in range.
        if (length == 0 || i + length > text.size())
            return at(i, "a byte that begins no UTF-8 character");
        // Each following byte must have 10 as its top two bits.
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
                return at(i, "a broken UTF-8 character");
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
            return at(i, "a control character");
        i += length;
    }
    // Names are ASCII only; a byte of a multi-byte character ends the name.
    auto name_char = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == ':' || c == '.';
    };
    auto entity_end = [&](std::size_t i) -> std::size_t {  // i at '&'; returns one past ';' or npos
        // The semicolon may lie far ahead, but then the name between holds other characters and
        // matches nothing: in "a & b; c" it is " b", which is refused.
        const std::size_t semi = text.find(';', i);
        if (semi == std::string_view::npos)
            return semi;
        const std::string_view name = text.substr(i + 1, semi - i - 1);
        if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos")
            return semi + 1;
        // Decimal references only: "#38" passes, "#x26" fails on the x. The size test refuses
        // "&#;", in which no wrong digit would be found.
        if (name.size() > 1 && name[0] == '#' && name.find_first_not_of("0123456789", 1) == std::string_view::npos)
            return semi + 1;
        return std::string_view::npos;
    };
    // The second pass can go byte by byte, since bytes of multi-byte characters are all 0x80 or
    // above and never equal a markup character.
    std::size_t i = 0;
    if (text.starts_with("<?xml")) {
        i = text.find("?>");
        if (i == std::string_view::npos)
            return "an unclosed declaration";
        i += 2;
    }
    // Names of the elements not yet closed, innermost last. They are views into text, not copies.
    std::vector<std::string_view> open;
    bool root_seen = false;
    while (i < text.size()) {
        if (text[i] == '&') {
            const std::size_t end = entity_end(i);
            if (end == std::string_view::npos)
                return at(i, "a bare &");
            i = end;
        } else if (text[i] == '>') {
            return at(i, "a bare >");
        } else if (text[i] != '<') {
            // Outside the root only line feeds and spaces may stand.
            if (open.empty() && text[i] != '\n' && text[i] != ' ')
                return at(i, "text outside the root element");
            ++i;
        } else if (text.substr(i, 2) == "</") {
            std::size_t end = i + 2;
            while (end < text.size() && name_char(text[end]))
                ++end;
            const std::string_view name = text.substr(i + 2, end - i - 2);
            // The order of the tests matters: end is checked before text[end] is read, and
            // open.empty() before open.back().
            if (end >= text.size() || text[end] != '>' || open.empty() || open.back() != name)
                return at(i, "an end tag that closes no open element");
            open.pop_back();
            i = end + 1;
        } else {
            std::size_t end = i + 1;
            while (end < text.size() && name_char(text[end]))
                ++end;
            const std::string_view name = text.substr(i + 1, end - i - 1);
            if (name.empty())
                return at(i, "a tag without a name");
            // With nothing open, a root seen earlier has already ended, whether by an end tag or
            // by "/>".
            if (open.empty() && root_seen)
                return at(i, "a second root element");
            root_seen = true;
            std::vector<std::string_view> names;
            // Each turn reads one attribute or the end of the tag, and leaves end just past what
            // it read.
            for (;;) {
                while (end < text.size() && (text[end] == ' ' || text[end] == '\n'))
                    ++end;
                if (end >= text.size())
                    return at(i, "an unclosed tag");
                // An element closed in its own tag is never pushed on open, so no end tag is
                // expected for it.
                if (text.substr(end, 2) == "/>") {
                    end += 2;
                    break;
                }
                if (text[end] == '>') {
                    open.push_back(name);
                    ++end;
                    break;
                }
                const std::size_t attr = end;
                while (end < text.size() && name_char(text[end]))
                    ++end;
                const std::string_view attr_name = text.substr(attr, end - attr);
                // An empty name also catches stray characters, such as a slash not followed by >.
                // At the end of text substr gives an empty view, which fails the comparison.
                if (attr_name.empty() || text.substr(end, 2) != "=\"")
                    return at(end, "an attribute without a quoted value");
                for (std::string_view seen : names)
                    if (seen == attr_name)
                        return at(attr, "an attribute given twice");
                names.push_back(attr_name);
                end += 2;
                // A > is allowed within the value, so the tag's end can't be found by searching
                // for the next >.
                while (end < text.size() && text[end] != '"') {
                    if (text[end] == '<')
                        return at(end, "a < in an attribute");
                    if (text[end] == '&') {
                        const std::size_t after = entity_end(end);
                        if (after == std::string_view::npos)
                            return at(end, "a bare & in an attribute");
                        // Jumping past the semicolon can't skip the closing quote, as no accepted
                        // entity contains one.
                        end = after;
                    } else {
                        ++end;
                    }
                }
                if (end >= text.size())
                    return at(attr, "an unclosed attribute value");
                ++end;
            }
            i = end;
        }
    }
    // Only the innermost open element is named.
    if (!open.empty())
        return "an element left open: " + std::string(open.back());
    return root_seen ? "" : "no root element";
}

// Empty when an SVG text runs nothing and refers to nothing outside
// itself: no script, no event attribute, no link but to its own ids, no
// import, and a url() only of its own ids.
inline std::string inert_fault(std::string_view svg)
{
    // These are searched for in the whole text, so a match in plain text or an attribute value
    // counts too.
    for (std::string_view bad : {"<script", "@import", "javascript:", "<foreignObject", "<iframe"})
        if (svg.find(bad) != std::string_view::npos)
            return std::string(bad) + " in the picture";
    // The space before href is required, so a prefixed xlink:href is refused even when it points
    // to "#a". The at == 0 test keeps svg[at - 1] in range.
    for (std::size_t at = svg.find("href"); at != std::string_view::npos; at = svg.find("href", at + 1))
        if (svg.substr(at, 7) != "href=\"#" || at == 0 || svg[at - 1] != ' ')
            return "a link to another file at byte " + std::to_string(at);
    // The # must follow the bracket directly; a quoted url('#a') is refused as well.
    for (std::size_t at = svg.find("url("); at != std::string_view::npos; at = svg.find("url(", at + 1))
        if (svg.substr(at, 5) != "url(#")
            return "a url() of another file at byte " + std::to_string(at);
    for (std::size_t at = svg.find(" on"); at != std::string_view::npos; at = svg.find(" on", at + 1)) {
        std::size_t end = at + 3;
        while (end < svg.size() && svg[end] >= 'a' && svg[end] <= 'z')
            ++end;
        // Inside a tag the next > comes before the next <, so " onload=" there is a fault, while "
        // on=" in text before a tag is not. When no < follows, find gives npos, the largest value,
        // and the comparison still holds.
        if (end < svg.size() && svg[end] == '=' && svg.find('<', at) > svg.find('>', at))
            return "an event attribute at byte " + std::to_string(at);
    }
    return "";
}
