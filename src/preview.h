// The picture of what a script places: the listener that keeps the pass's
// records, and the self-contained SVG file it draws of them, with a panel
// for each side in the script's own coordinates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats.h"
#include "pass_listener.h"

// Beyond this many marks a side is drawn as a grid of cells shaded by how
// many components they hold, which a browser draws as easily as any.
inline constexpr std::size_t PREVIEW_MARKS_MAX = 20000;
// References are printed beside the marks of a side that has no more.
inline constexpr std::size_t PREVIEW_LABELS_MAX = 150;
// The cells a side's grid has across and down.
inline constexpr std::size_t PREVIEW_CELLS = 128;

enum class mark_kind { placed, warned, left_out };

struct preview_mark {
    double x, y;  // as the script writes them
    unsigned long line_no;
    mark_kind kind;
    std::string ref;   // the reference, cut to a few bytes
    std::string note;  // the record's warnings, cut
};

// Counts of components in cells of a square grid over part of the plane,
// doubled in size to take in any point that falls outside.
struct density_grid {
    double x0 = 0, y0 = 0, cell = 0;  // cell 0 == no grid yet
    std::vector<std::uint64_t> counts = std::vector<std::uint64_t>(PREVIEW_CELLS * PREVIEW_CELLS);
};

struct preview_side {
    std::vector<preview_mark> marks;  // while there are at most PREVIEW_MARKS_MAX
    density_grid grid;                // once there are more
    bool as_grid = false;
    unsigned long placed = 0, left_out = 0, warnings = 0;
    bool opened = false;  // a section of the side was converted
};

// Hears of every record, so that each is drawn.
struct preview final : pass_listener {
    bool wants_every_record() const override { return true; }
    void section_opened(const section_start &event) override;
    void record_placed(const placed_record &event) override;
    void record_left_out(const left_out_record &event) override;
    void record_gave_no_line(const lineless_record &event) override;

    preview_side sides[2];  // indexed by side_kind
};

// The picture as SVG text, titled with the placement file's name.
std::string preview_svg(const preview &picture, std::string_view file_name);

// Bytes of the placement file as XML text: valid UTF-8 kept, anything else
// a replacement character, and the characters XML gives a meaning escaped.
std::string xml_text(std::string_view bytes);
