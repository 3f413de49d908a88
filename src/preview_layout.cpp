// The picture's layout: one window for both panels, fitted to the parts
// of both sides at one scale, the grid's step and tick labels, and the
// places of a side's marks, each given the room to its nearest other place
// (found in a k-d tree) and the dot and label sizes that fit in it.
#include "preview_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

namespace {

// The panels: at most this size on the page, and at least wide and high
// enough for their captions.
constexpr double PANEL_MAX = 520, PANEL_MIN_WIDTH = 400, PANEL_MIN_HEIGHT = 200;
constexpr double PANEL_GAP = 40, PAGE_MARGIN = 24;
// A label is never larger than this, nor does a mark's own room reach
// further, in page units.
constexpr double LABEL_MAX = 11, ROOM_MAX = 60;

// 1, 2 or 5 times a power of ten, the least at least span / 8: about
// eight grid lines over the longer side of a panel.
double grid_step(double span)
{
    const double wanted = span / 8;
    double step = std::pow(10.0, std::floor(std::log10(wanted)));
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (step * factor >= wanted * (1 - 1e-12))
            return step * factor;
    return step * 10;
}

// The places as a k-d tree: each range's middle place splits the rest
// along the axis stored for it.
struct place_tree {
    std::vector<mark_place> &places;
    std::vector<std::uint8_t> axis;

    void build(std::size_t lo, std::size_t hi)
    {
        if (hi - lo < 2) {
            if (hi > lo)
                axis[lo] = 0;
            return;
        }
        double least[2] = {places[lo].at[0], places[lo].at[1]}, most[2] = {least[0], least[1]};
        for (std::size_t i = lo; i < hi; ++i)
            for (int k = 0; k < 2; ++k)
                least[k] = std::min(least[k], places[i].at[k]), most[k] = std::max(most[k], places[i].at[k]);
        const int along = most[1] - least[1] > most[0] - least[0] ? 1 : 0;
        const std::size_t mid = lo + (hi - lo) / 2;
        std::nth_element(places.begin() + static_cast<std::ptrdiff_t>(lo),
                         places.begin() + static_cast<std::ptrdiff_t>(mid),
                         places.begin() + static_cast<std::ptrdiff_t>(hi),
                         [along](const mark_place &a, const mark_place &b) { return a.at[along] < b.at[along]; });
        axis[mid] = static_cast<std::uint8_t>(along);
        build(lo, mid);
        build(mid + 1, hi);
    }

    // Shortens room to the distance from the place at index self to the
    // nearest other place in [lo, hi).
    void nearest(std::size_t lo, std::size_t hi, std::size_t self, double &room) const
    {
        if (lo >= hi)
            return;
        const std::size_t mid = lo + (hi - lo) / 2;
        const mark_place &p = places[mid], &q = places[self];
        if (mid != self)
            room = std::min(room, std::hypot(p.at[0] - q.at[0], p.at[1] - q.at[1]));
        const double diff = q.at[axis[mid]] - p.at[axis[mid]];
        if (diff < 0) {
            nearest(lo, mid, self, room);
            if (-diff < room)
                nearest(mid + 1, hi, self, room);
        } else {
            nearest(mid + 1, hi, self, room);
            if (diff < room)
                nearest(lo, mid, self, room);
        }
    }
};

// The distance on the page from each place to its nearest other place, at
// most ROOM_MAX.
void find_rooms(std::vector<mark_place> &places)
{
    place_tree tree{places, std::vector<std::uint8_t>(places.size())};
    tree.build(0, places.size());
    for (std::size_t i = 0; i < places.size(); ++i)
        tree.nearest(0, places.size(), i, places[i].room);
}

// The label's size that keeps a label of chars characters above a dot of
// radius r, and one as wide below it, inside a circle of radius room / 2
// round the place: no two such circles overlap, so no two labels do.
double label_size(double room, double r, std::size_t chars)
{
    const double half_width = 0.31 * static_cast<double>(chars), height = 0.8, gap = r * 1.3;
    const double a = half_width * half_width + height * height, b = 2 * height * gap,
                 c = gap * gap - room * room / 4;
    const double size = (-b + std::sqrt(std::max(b * b - 4 * a * c, 0.0))) / (2 * a);
    return std::clamp(size, 0.05, LABEL_MAX);
}

}  // namespace

std::string svg_number(double value, int decimals)
{
    char text[400];
    auto done = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    std::string out(text, done.ptr);
    if (out.find_first_not_of("-0.") == std::string::npos && out.starts_with('-'))
        out.erase(0, 1);
    return out;
}

std::string whole_number(double value)
{
    return svg_number(value, 0);
}

tick_format::tick_format(double step, double largest)
{
    static const struct {
        double unit;
        const char *suffix;
    } units[] = {{1e9, "G"}, {1e6, "M"}, {1e3, "k"}};
    if (largest >= 1e5)
        for (const auto &u : units)
            if (step >= u.unit) {
                unit = u.unit, suffix = u.suffix;
                break;
            }
    const double in_units = step / unit;
    while (decimals < 9 && std::abs(in_units * std::pow(10.0, decimals) -
                                    std::round(in_units * std::pow(10.0, decimals))) > 1e-6)
        ++decimals;
}

std::string tick_format::text(double value) const
{
    std::string out = svg_number(value / unit, decimals);
    return out == "0" ? out : out + suffix;
}

page_layout lay_out(const preview &picture)
{
    page_layout page;
    part_extent all;  // in the file's own X
    for (side_kind side : {SIDE_TOP, SIDE_BOTTOM}) {
        const part_extent &e = picture.sides[side].extent;
        if (!e.any)
            continue;
        const double x_min = side == SIDE_TOP ? e.x_min : -e.x_max, x_max = side == SIDE_TOP ? e.x_max : -e.x_min;
        all.x_min = all.any ? std::min(all.x_min, x_min) : x_min;
        all.x_max = all.any ? std::max(all.x_max, x_max) : x_max;
        all.y_min = all.any ? std::min(all.y_min, e.y_min) : e.y_min;
        all.y_max = all.any ? std::max(all.y_max, e.y_max) : e.y_max;
        all.any = true;
    }
    if (!all.any)
        all = {true, 0, 100, 0, 100};
    // A margin around the parts, a twentieth of the longer side (ten units
    // round a single place).
    const double longer = std::max(all.x_max - all.x_min, all.y_max - all.y_min);
    const double margin = longer > 0 ? longer / 20 : 10;
    double span_x = all.x_max - all.x_min + 2 * margin, span_y = all.y_max - all.y_min + 2 * margin;
    page.scale = PANEL_MAX / std::max(span_x, span_y);
    span_x = std::max(span_x, PANEL_MIN_WIDTH / page.scale);
    span_y = std::max(span_y, PANEL_MIN_HEIGHT / page.scale);
    const double mid_x = (all.x_min + all.x_max) / 2, mid_y = (all.y_min + all.y_max) / 2;
    page.x0 = mid_x - span_x / 2, page.x1 = mid_x + span_x / 2;
    page.y0 = mid_y - span_y / 2, page.y1 = mid_y + span_y / 2;
    page.width = span_x * page.scale, page.height = span_y * page.scale;
    page.step = grid_step(std::max(span_x, span_y));
    const double largest = std::max({std::abs(page.x0), std::abs(page.x1), std::abs(page.y0), std::abs(page.y1)});
    page.ticks = tick_format(page.step, largest);
    // Room on the left of each panel for its longest Y label.
    std::size_t label = 1;
    for (double y = std::ceil(page.y0 / page.step) * page.step; y <= page.y1; y += page.step)
        label = std::max(label, page.ticks.text(y).size());
    const double room = 6.0 * static_cast<double>(label) + 10;
    page.left[SIDE_TOP] = PAGE_MARGIN + room;
    page.left[SIDE_BOTTOM] = page.left[SIDE_TOP] + page.width + PANEL_GAP + room;
    page.page_width = page.left[SIDE_BOTTOM] + page.width + PAGE_MARGIN;
    page.page_height = page.below() + LEGEND_BELOW + 40 + (picture.sides[SIDE_TOP].as_grid || picture.sides[SIDE_BOTTOM].as_grid ? 18 : 0);
    return page;
}


side_places lay_out_marks(const preview_side &side, const panel_scale &at)
{
    side_places laid;
    std::vector<std::uint32_t> &order = laid.order;
    std::vector<mark_place> &places = laid.places;
    order.resize(side.marks.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const preview_mark &ma = side.marks[a], &mb = side.marks[b];
        return ma.x != mb.x ? ma.x < mb.x : ma.y > mb.y;
    });
    for (std::size_t i = 0; i < order.size();) {
        std::size_t end = i + 1;
        const preview_mark &first = side.marks[order[i]];
        while (end < order.size() && side.marks[order[end]].x == first.x && side.marks[order[end]].y == first.y)
            ++end;
        places.push_back({{at.page_x(first.x), at.page_y(first.y)}, i, end - i, ROOM_MAX});
        i = end;
    }
    find_rooms(places);
    for (mark_place &p : places) {
        const preview_mark &first = side.marks[order[p.first]];
        p.dot = std::clamp(p.room * 0.15, 0.3, 3.5);
        p.ring = p.dot * 1.8;
        // The labels keep clear of a stack's ring, or of the one dot; a
        // stack's count below is "×" and its digits.
        const double clear_of = p.count > 1 ? p.ring : p.dot;
        const std::size_t chars = std::max<std::size_t>(first.ref_size + first.ref_cut,
                                                        p.count > 1 ? std::to_string(p.count).size() + 1 : 0);
        p.label_size = label_size(p.room, clear_of, chars);
        p.label_gap = clear_of * 1.3;
    }
    return laid;
}
