// Which marker a line begins with, and where it takes the pass.
#include "section_markers.h"

// Sorts a line by the marker it begins with, turns a kind back into its marker's text, and works
// out the pass's next place from that kind, keeping no state between calls.
section_end_kind marker_kind(std::string_view text)
{
    if (text.starts_with(MARK_TOP))
        return section_end_kind::top_marker;
    if (text.starts_with(MARK_BOTTOM))
        return section_end_kind::bottom_marker;
    if (text.starts_with(MARK_END))
        return section_end_kind::end_marker;
    return section_end_kind::other;
}

std::string_view marker_text(section_end_kind kind)
{
    // Kinds without a marker, other and end_of_input, would come out as MARK_END too.
    return kind == section_end_kind::top_marker      ? MARK_TOP
           : kind == section_end_kind::bottom_marker ? MARK_BOTTOM
                                                     : MARK_END;
}

pass_place place_after(pass_place at, section_end_kind kind)
{
    switch (kind) {
    case section_end_kind::end_marker:
        return pass_place::ended;
    case section_end_kind::end_of_input:
        return at;
    case section_end_kind::top_marker:
        return at == pass_place::outside ? pass_place::top : pass_place::outside;
    case section_end_kind::bottom_marker:
        // From top, a bottom marker gives bottom; from bottom, a second one gives outside, so it
        // ends the section without opening another.
        return at == pass_place::outside || at == pass_place::top ? pass_place::bottom : pass_place::outside;
    case section_end_kind::other:
        break;
    }
    return pass_place::outside;
}
