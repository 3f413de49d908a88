// Telling the characters that show as a space or as nothing.
#include "invisible_characters.h"

std::size_t invisible_character_at(std::string_view text, std::size_t at, joiner_kind *kind)
{
    // Each begins with a byte from 0x80 on: most fields are passed at once.
    if (at >= text.size() || static_cast<unsigned char>(text[at]) < 0x80)
        return 0;
    static constexpr struct {
        std::string_view bytes;
        joiner_kind kind;
    } invisible[] = {{"\xc2\xa0", joiner_kind::no_break_space},
                     {"\xe2\x80\x8b", joiner_kind::zero_width_space},
                     {"\xef\xbb\xbf", joiner_kind::byte_order_mark}};
    for (const auto &character : invisible)
        if (text.substr(at).starts_with(character.bytes)) {
            if (kind)
                *kind = character.kind;
            return character.bytes.size();
        }
    // A0 alone is Latin-1's no-break space, but not after a byte that
    // begins or goes on with a UTF-8 character, whose part it then is.
    if (text[at] == '\xa0' && (at == 0 || static_cast<unsigned char>(text[at - 1]) < 0x80)) {
        if (kind)
            *kind = joiner_kind::no_break_space;
        return 1;
    }
    return 0;
}
