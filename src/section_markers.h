// The markers of a placement file and which of them opens or ends what:
// the one rule the section loop and the count of records after a Ctrl-Z
// both follow.
#pragma once

#include <cstddef>
#include <string_view>

#include "formats.h"

// The kinds of line that end a section, and of the lines the pass reads
// outside sections.
enum class section_end_kind { top_marker, bottom_marker, end_marker, other, end_of_input };

// Whether a line's text begins with "$", which ends a section: the one
// test the section loop, the warning rules and the counts of records all
// make. The text's first byte is there to look at even when the text is
// empty (as a placement line's is), and is then no "$".
[[gnu::always_inline]] inline bool begins_with_section_end(std::string_view text)
{
    return text.data()[0] == SECTION_END;
}

// The kind of a line's text: a marker begins it, or it is other.
section_end_kind marker_kind(std::string_view text);

// The marker a kind stands for: top_marker, bottom_marker or end_marker.
std::string_view marker_text(section_end_kind kind);

inline bool is_side_marker(section_end_kind kind)
{
    return kind == section_end_kind::top_marker || kind == section_end_kind::bottom_marker;
}

// Where the pass stands: outside sections, in a section of a side, or
// ended by the end marker.
enum class pass_place { outside, top, bottom, ended };

inline bool in_section(pass_place place)
{
    return place == pass_place::top || place == pass_place::bottom;
}

inline side_kind side_of(pass_place place)
{
    return place == pass_place::bottom ? SIDE_BOTTOM : SIDE_TOP;
}

inline pass_place place_of(side_kind side)
{
    return side == SIDE_BOTTOM ? pass_place::bottom : pass_place::top;
}

// Where a line of the kind given takes the pass that reads it at place
// at: outside sections any side marker opens its section; the line that
// ends a section is examined only for the markers tested after that
// side's, the bottom and end markers after a top section, the end marker
// after a bottom one, and otherwise leaves the pass outside. The end
// marker ends the pass wherever it is read; at the end of the input the
// pass stays where it was.
pass_place place_after(pass_place at, section_end_kind kind);

// The line that ended a section, or that the pass read outside sections.
struct section_end {
    section_end_kind kind;
    unsigned long line_no;    // 0 at the end of the input
    std::string_view text;    // the line, while no other is read
    std::size_t column = 1;   // where the line's text begins in its whole line
};
