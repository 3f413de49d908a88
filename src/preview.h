// The picture of what a script places: the model, a listener that keeps
// the pass's records as bounded marks or cells, and the self-contained SVG
// file drawn of it, a panel for each side at one scale, the bottom one seen
// from below.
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
// The cells a side's grid has across and down.
inline constexpr std::size_t PREVIEW_CELLS = 128;
// The slots of the table of places a side drawn as cells remembers, to
// find its parts at one place: a power of two.
inline constexpr std::size_t PREVIEW_PLACE_SLOTS = 1 << 16;
// The bytes of a reference kept for a mark: more than the references of
// real boards, so that ids and tooltips hold them whole. A longer one
// keeps its first bytes and a hash of all of them, which its id and
// tooltip end with, so that no two references share one.
inline constexpr std::size_t PREVIEW_REF_KEPT = 64;
// The most a mark's warnings take in the picture, escaped, "…" included:
// room for both coordinates' warnings of one record.
inline constexpr std::size_t PREVIEW_NOTE_MAX = 240;
// A side drawn as cells keeps, for each of the four directions, the
// parts furthest out that way, so that those outside the window can be
// drawn as arrows with their references: at most four times this many.
inline constexpr std::size_t PREVIEW_FAR_KEPT = 8;
// A side drawn as cells keeps the parts that lie further beyond its grid
// than PREVIEW_FAR_SPANS times the grid's side as marks, up to this many,
// rather than growing the grid to take them in: one part far off leaves
// the cells fine enough for the rest. Past them the grid grows.
inline constexpr std::size_t PREVIEW_APART_KEPT = 1024;
inline constexpr double PREVIEW_FAR_SPANS = 4;
// The most bytes of warnings a side keeps; marks past them keep none, and
// their tooltips leave the texts to the log.
inline constexpr std::size_t PREVIEW_NOTES_MAX = 128 * 1024;

enum class mark_kind : std::uint8_t { placed, warned, left_out };
inline constexpr std::size_t MARK_KINDS = 3;

// A record as its mark keeps it: what it keeps is bounded, so that the
// picture's memory is bounded whatever the references and warnings.
struct preview_mark {
    double x, y;  // as the script writes them
    unsigned long line_no;
    std::uint32_t note_at;  // where its warnings are in the side's notes
    std::uint8_t note_size;
    mark_kind kind;
    std::uint8_t ref_size;
    bool ref_cut;                // the reference goes on past ref
    char ref[PREVIEW_REF_KEPT];  // cut at a character's end
    std::uint64_t ref_hash;      // of the whole reference, when it is cut
};

// Counts of components in cells of a square grid over part of the plane,
// doubled in size to take in any point that falls outside. Its cells are
// made when its first component is counted: a side that stays marks, as
// most do, has none.
struct density_grid {
    double x0 = 0, y0 = 0, cell = 0;  // cell 0 == no grid yet
    struct counts_of_kinds {
        std::uint64_t of[MARK_KINDS];
    };
    std::vector<counts_of_kinds> counts;  // PREVIEW_CELLS rows of PREVIEW_CELLS, once there is a grid
    // Whether a cell holds a place of more than one part: known for the
    // marks a side had before it turned to cells, and after that where a
    // part is at the place of a part remembered in the table of places.
    std::vector<bool> stacked;
    struct place {
        double x, y;
    };
    // The places of the parts counted, each in the slot its hash picks,
    // the latest of those with one slot kept: a part is found at the
    // place of an earlier one while no other place took the slot between.
    std::vector<place> places_seen;  // PREVIEW_PLACE_SLOTS, NaN where empty
    // Whether the stacks found past the marks a side had may be fewer than
    // there are: the table of places forgets.
    bool stacks_approximate = false;
    // The least and greatest X and Y of the parts counted in the cells.
    double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
};

// The least and greatest X and Y of a side's parts, as the script writes
// them.
struct part_extent {
    bool any = false;
    double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
};

struct preview_side {
    std::vector<preview_mark> marks;  // while there are at most PREVIEW_MARKS_MAX
    std::string notes;                // the marks' warnings, cut
    density_grid grid;                // once there are more
    // Once there are more: the PREVIEW_FAR_KEPT parts with the least X,
    // the greatest X, the least Y and the greatest Y, most extreme first,
    // the first told of among equals; without their warnings' texts. A
    // part may be in two of them.
    std::vector<preview_mark> far[4];
    // Once there are more: the parts far beyond the grid, which the grid
    // does not count, drawn as marks, or as arrows outside the window.
    std::vector<preview_mark> apart;
    part_extent extent;
    bool as_grid = false;
    unsigned long placed = 0, left_out = 0, warned = 0;
    unsigned long warnings = 0;  // told on the lines of the side's records
    bool opened = false;         // a section of the side was converted
};

// Hears of every record, so that each is drawn, and of every warning, so
// that it counts them as the log does.
struct preview final : pass_listener {
    bool wants_every_record() const override { return true; }
    void section_opened(const section_start &event) override;
    void record_placed(const placed_record &event) override;
    void record_left_out(const left_out_record &event) override;
    void record_gave_no_line(const lineless_record &event) override;
    void warning_found(const placement_warning &event) override;
    void pass_ended(const pass_end &event) override;

    preview_side sides[2];  // indexed by side_kind
    // Warnings of lines that are no record and of the whole file; the
    // warnings of the last line told wait for its record, if it is one.
    unsigned long other_warnings = 0;
    unsigned long waiting_line = 0, waiting = 0;
    // The log notes that the file looks like a unit with decimals.
    bool unit_note = false;
};

// The picture as SVG text, titled with the placement file's name (drawn
// in preview_svg.cpp, laid out by preview_layout.*).
std::string preview_svg(const preview &picture, std::string_view file_name);
