// The picture's layout: the window both panels show, fitted to the bulk
// of the parts, the scale, as large as every part's label needs within a
// bound, and where each panel is on the page, the grid's step and its
// tick labels, where the origin is told, and for each place of a side's
// marks its room to the nearest other place, its dot's and ring's sizes,
// and its labels: each at least the smallest size read at 100 % zoom,
// inside its panel and clear of every other label and mark, or not drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "preview.h"

// The panels' upper edge on the page, below the title and its notes (the
// lines of the log's unit note end 4 px above the panels' headings), and
// the legend's first line below their lower edge: past their notes and
// captions, and the lines listing warned parts when there are any.
inline constexpr double PANEL_TOP = 100, LEGEND_BELOW = 150;
inline constexpr double CAPTION_LINE = 18;
inline constexpr std::size_t WARNED_LINES = 3;
// The captions' lines of a side drawn as cells: what the form does and
// does not, and the parts far from the rest.
inline constexpr double CELL_LINES = 3;
// A page unit is a CSS pixel at 100 % zoom: no label is drawn smaller
// than LABEL_FLOOR, a stack's count is BADGE_SIZE, and a warned part's
// ring and a stack's ring are at least these radii.
inline constexpr double LABEL_FLOOR = 7.5, BADGE_SIZE = 9, WARN_RING = 6, STACK_RING = 6;
// The size of the text beside an arrow to a part outside the window.
inline constexpr double OUTLIER_TEXT = 10;
// A label shows at most this many characters of a reference, its first
// and its last ones round a "…".
inline constexpr std::size_t LABEL_CHARS = 12;

// A number as SVG and a reader want it, whatever the locale, never "-0".
std::string svg_number(double value, int decimals = 1);
// A number to the unit, "-0" never.
std::string whole_number(double value);
// A coordinate as the script writes it, "-0" included.
std::string script_coordinate(double value);

// How tick labels write the file's values: in units of 1, thousands (k),
// millions (M) or billions (G), with the decimals the step needs.
struct tick_format {
    double unit = 1;
    const char *suffix = "";
    int decimals = 0;

    tick_format(double step, double largest);
    std::string text(double value) const;
};

// Parts at one place: the marks' indices in the side's order, from first
// to first + count, and how the place is drawn. A place outside the
// window is drawn as an arrow at the panel's edge, its tip at tip
// pointing along to, with a text of its reference and coordinates.
struct mark_place {
    double at[2];  // X and Y on the page
    std::size_t first, count;
    double file_at[2];          // X and Y as the script writes them
    double file_room;           // to the nearest other place, in units of the file
    std::string ref_label;      // the reference as a label shows it
    std::size_t label_chars = 0;  // its characters
    double room;                // to the nearest other place
    double dot = 0, ring = 0;   // the radius of each part's dot, and of a stack's ring
    bool warned = false;        // a part of it has a warning
    bool outside = false;       // outside the window
    std::string label;          // the reference as its label shows it, or the outlier's text
    double label_size = 0;      // of the label
    double label_x = 0, label_y = 0;  // the label's anchor and baseline
    bool label_shown = false;   // drawn; else shown on hovering and as the target only
    bool badge_shown = false;   // a stack's count, below its ring, BADGE_SIZE high
    double badge_y = 0;
    double tip[2] = {0, 0}, to[2] = {0, 0};
    const char *anchor = "middle";  // of the label: start, middle or end
};

// A side's marks in the order of their places (by X, then from the top
// down), and the places.
struct side_places {
    std::vector<std::uint32_t> order;  // indices in the side's marks
    std::vector<mark_place> places;
};

// The window both panels show, in the top side's X (the file's own) and
// Y, and where each panel is on the page.
struct page_layout {
    double x0 = 0, x1 = 1, y0 = 0, y1 = 1;  // the window
    double scale = 1;                       // page units a unit of the file
    double width = 0, height = 0;           // of a panel
    double left[2] = {0, 0};
    double step = 1;
    tick_format ticks{1, 0};
    double page_width = 0, page_height = 0;
    double legend_y = 0;  // the legend's first line
    side_places laid[2];  // the places of each side drawn as marks, laid out

    double below() const { return PANEL_TOP + height; }
};

page_layout lay_out(const preview &picture);

// Places on the page of one panel, from X and Y as the script writes them
// for its side: the bottom side's X is the file's negated, so its window
// is the top one's mirrored.
struct panel_scale {
    double left, right, bottom, scale, x_min, y_max;

    panel_scale(const page_layout &page, side_kind side)
        : left(page.left[side]), right(page.left[side] + page.width), bottom(page.below()), scale(page.scale),
          x_min(side == SIDE_TOP ? page.x0 : -page.x1), y_max(page.y1)
    {
    }

    double page_x(double x) const { return left + (x - x_min) * scale; }
    double page_y(double y) const { return PANEL_TOP + (y_max - y) * scale; }
};

// Where the origin is told in a panel: "0,0" beside it where it is in the
// window, else a marker at the edge nearest it, its tip at tip pointing
// along to, and how far it is.
struct origin_note {
    bool x_in, y_in;
    double tip[2] = {0, 0}, to[2] = {0, 0};
    std::string text;
    double x = 0, y = 0;  // the text's anchor and baseline
    const char *anchor = "start";

    explicit origin_note(const panel_scale &at);
};

// A side's marks grouped by place, each place's room in units of the
// file; then laid out on the page at a panel's scale.
side_places group_places(const preview_side &side);
void place_marks(const preview_side &side, side_places &laid, const panel_scale &at);
side_places lay_out_marks(const preview_side &side, const panel_scale &at);
// The groups of a side's places inside the window that are too near one
// another to be pointed at apart: for each place, the least index of its
// group's places, its own where it is alone.
std::vector<std::uint32_t> near_groups(const side_places &laid);
