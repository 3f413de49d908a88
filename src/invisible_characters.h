// The characters a placement file's author cannot see: those that show as
// a space or as nothing, which an export or an editor may put where a
// space was meant. A field they join to the next looks like two fields,
// and at the end of a number's field they end it as white space does.
#pragma once

#include <cstddef>
#include <string_view>

// What joins a field to the next where no space is seen: a tab, another
// control byte, or one of the invisible characters.
enum class joiner_kind { tab, control, no_break_space, zero_width_space, byte_order_mark };

// How many bytes the invisible character at place at of the text has, 0
// for none, and its kind where kind is given: a no-break space (UTF-8 C2
// A0, or Latin-1 A0 where no byte of a UTF-8 character stands before it),
// a zero-width space or a byte order mark.
std::size_t invisible_character_at(std::string_view text, std::size_t at, joiner_kind *kind = nullptr);
