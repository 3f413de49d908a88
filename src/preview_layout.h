// The picture's layout: the window both panels show and where each is on
// the page, the grid's step and its tick labels, and for each place of a
// side's marks its room to the nearest other place, from which its dot's
// and its label's sizes follow, so that no two labels overlap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "preview.h"

// The panels' upper edge on the page, and the legend's first line below
// their lower edge: past their notes and captions.
inline constexpr double PANEL_TOP = 84, LEGEND_BELOW = 150;

// A number as SVG and a reader want it, whatever the locale, never "-0".
std::string svg_number(double value, int decimals = 1);
// A number to the unit, "-0" never.
std::string whole_number(double value);

// How tick labels write the file's values: in units of 1, thousands (k),
// millions (M) or billions (G), with the decimals the step needs.
struct tick_format {
    double unit = 1;
    const char *suffix = "";
    int decimals = 0;

    tick_format(double step, double largest);
    std::string text(double value) const;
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

    double below() const { return PANEL_TOP + height; }
};

page_layout lay_out(const preview &picture);

// Places on the page of one panel, from X and Y as the script writes them
// for its side: the bottom side's X is the file's negated, so its window
// is the top one's mirrored.
struct panel_scale {
    double left, scale, x_min, y_max;

    panel_scale(const page_layout &page, side_kind side)
        : left(page.left[side]), scale(page.scale), x_min(side == SIDE_TOP ? page.x0 : -page.x1), y_max(page.y1)
    {
    }

    double page_x(double x) const { return left + (x - x_min) * scale; }
    double page_y(double y) const { return PANEL_TOP + (y_max - y) * scale; }
};

// Parts at one place: the marks' indices in the side's order, from first
// to first + count, and how the place is drawn.
struct mark_place {
    double at[2];  // X and Y on the page
    std::size_t first, count;
    double room;                // to the nearest other place
    double dot = 0, ring = 0;   // the radius of each part's dot, and of a stack's ring
    double label_size = 0;      // of the reference above, and of a stack's count below
    double label_gap = 0;       // from the place to the reference's baseline
};

// A side's marks in the order of their places (by X, then from the top
// down), and the places.
struct side_places {
    std::vector<std::uint32_t> order;  // indices in the side's marks
    std::vector<mark_place> places;
};

side_places lay_out_marks(const preview_side &side, const panel_scale &at);
