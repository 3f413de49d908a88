// The picture's layout: one window for both panels, fitted to the bulk
// of the parts of both sides at one scale, the least at which every part
// has its labels and room to be pointed at (up to a bound), the grid's
// step and tick labels, and the places of a side's marks, each given the
// room to its nearest other place (found in a k-d tree), the dot and label
// sizes that fit in it, and its labels placed beside it where they stay
// inside the panel and clear of every mark and of the labels placed
// before them.
#include "preview_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "preview_xml.h"

namespace {

// The panels: at most this size on the page, and at least wide and high
// enough for their captions.
constexpr double PANEL_MAX = 520, PANEL_MIN_WIDTH = 400, PANEL_MIN_HEIGHT = 200;
constexpr double PANEL_GAP = 40, PAGE_MARGIN = 24;
// The panels grow past PANEL_MAX, by steps of GROW_STEP at the finest,
// until every part has its label and room to be pointed at, but never
// past this size: the bound of a dense board's drawing.
constexpr double PANEL_BOUND = 4000, GROW_STEP = 1.1;
// The least room to the nearest other place at which a place's centre is
// outside its neighbours' dots and their hit areas, which reach 4 px past
// a dot (the style sheet's stroke that is not drawn).
constexpr double HIT_ROOM = 6;
// A label is never larger than this, nor does a mark's own room reach
// further, in page units.
constexpr double LABEL_MAX = 11, ROOM_MAX = 60;
// Outliers are looked for among this many parts or more: a part is one
// when it lies further beyond the box of the middle nine tenths of the
// parts (on a board of fewer than 40, all but the one furthest out at
// each end) than OUTLIER_REACH times that box's longer side, and at
// least OUTLIER_REACH_MIN units. A small board is the common one.
constexpr std::size_t OUTLIER_PARTS_MIN = 5;
constexpr double OUTLIER_REACH = 3, OUTLIER_REACH_MIN = 100;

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

// How far round a place its labels keep clear: of a stack's ring, of a
// warned part's, or of the one dot.
double clear_radius(const mark_place &p)
{
    if (p.count > 1)
        return p.ring + (p.warned ? 4 : 0.5);
    return std::max(p.dot, p.warned ? WARN_RING + 1 : 0.0);
}

// About how wide a text is in ems, a little wider than a sans-serif
// font draws it: so that labels kept apart by it are apart on the page.
double text_ems(std::string_view text)
{
    double ems = 0;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        ems += (b & 0xc0) == 0x80 ? 0
               : b >= 0x80 || c == 'W' || c == 'M' || c == 'm' || c == 'w' || c == '@' ? 1.0
               : c >= 'A' && c <= 'Z'                                         ? 0.78
               : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')             ? 0.66
                                                                              : 0.8;
    }
    return ems;
}

// A label's box on the page: its text's width round its anchor, from a
// capital's height above its baseline to a descender's below.
struct box {
    double left, top, right, bottom;
};

box text_box(std::string_view text, double size, double x, double baseline, const char *anchor)
{
    const double width = text_ems(text) * size;
    const double left = anchor[0] == 's' ? x : anchor[0] == 'e' ? x - width : x - width / 2;
    return {left, baseline - 0.95 * size, left + width, baseline + 0.25 * size};
}

// The boxes of the labels placed so far in a panel, in buckets of the
// page, so that a new box is checked against its neighbours only.
class label_boxes {
public:
    explicit label_boxes(const panel_scale &at)
        : at_(at), columns_(bucket(at.right - at.left) + 1), rows_(bucket(at.bottom - PANEL_TOP) + 1),
          buckets_(columns_ * rows_)
    {
    }

    // Places the box when it is clear of every box placed and, unless it
    // is a mark's, inside the panel; says whether it did.
    bool place(const box &b, bool inside_only = true)
    {
        if (inside_only && (b.left < at_.left || b.right > at_.right || b.top < PANEL_TOP || b.bottom > at_.bottom))
            return false;
        if (!inside_only) {
            boxes_.push_back(b);
            file(boxes_.size() - 1);
            return true;
        }
        for (std::size_t r = row(b.top); r <= row(b.bottom); ++r)
            for (std::size_t c = column(b.left); c <= column(b.right); ++c)
                for (std::uint32_t i : buckets_[r * columns_ + c]) {
                    const box &o = boxes_[i];
                    if (b.left < o.right && o.left < b.right && b.top < o.bottom && o.top < b.bottom)
                        return false;
                }
        boxes_.push_back(b);
        file(boxes_.size() - 1);
        return true;
    }

private:
    static constexpr double BUCKET = 24;
    std::size_t bucket(double offset, std::size_t count) const
    {
        return std::min(static_cast<std::size_t>(std::max(offset, 0.0) / BUCKET), count - 1);
    }
    std::size_t column(double x) const { return bucket(x - at_.left, columns_); }
    std::size_t row(double y) const { return bucket(y - PANEL_TOP, rows_); }
    static std::size_t bucket(double offset) { return static_cast<std::size_t>(std::max(offset, 0.0) / BUCKET); }

    // Adds the box at i to the buckets it covers.
    void file(std::size_t i)
    {
        const box &b = boxes_[i];
        for (std::size_t r = row(b.top); r <= row(b.bottom); ++r)
            for (std::size_t c = column(b.left); c <= column(b.right); ++c)
                buckets_[r * columns_ + c].push_back(static_cast<std::uint32_t>(i));
    }

    const panel_scale &at_;
    std::size_t columns_, rows_;
    std::vector<std::vector<std::uint32_t>> buckets_;
    std::vector<box> boxes_;
};

// The characters of a text: where each begins.
std::vector<std::size_t> char_starts(std::string_view text)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80)
            starts.push_back(i);
    return starts;
}

// A reference as its label shows it: whole up to LABEL_CHARS characters,
// else its first and its last characters round "…", so that references
// that differ at their end still differ; a reference kept cut keeps its
// beginning.
std::string label_text(const preview_mark &mark)
{
    const std::string shown = shown_bytes({mark.ref, mark.ref_size});
    const std::string_view ref(shown);
    const std::vector<std::size_t> starts = char_starts(ref);
    if (starts.size() <= LABEL_CHARS && !mark.ref_cut)
        return std::string(ref);
    if (mark.ref_cut && starts.size() < LABEL_CHARS)
        return std::string(ref).append(ELLIPSIS);
    const std::size_t head = mark.ref_cut ? LABEL_CHARS - 1 : LABEL_CHARS / 2 - 1;
    std::string text(ref.substr(0, starts[head]));
    text.append(ELLIPSIS);
    if (!mark.ref_cut)
        text.append(ref.substr(starts[starts.size() - (LABEL_CHARS - head - 1)]));
    return text;
}

// A place of parts, and how many: a mark is one, the corners of a cell
// of the grid form each half of its count.
struct weighted_place {
    double x, y;
    std::uint64_t parts;
};

// The box of the middle nine tenths of the parts, or of all but one at
// each end, widened by OUTLIER_REACH times the box's longer side: the
// parts outside it are outliers.
struct bulk_bounds {
    double x_min, x_max, y_min, y_max;
};

bulk_bounds bulk_of(std::vector<weighted_place> places, std::uint64_t parts)
{
    // The value of the part at a twentieth of all from either end, or
    // the second from it.
    const std::uint64_t trimmed = std::max<std::uint64_t>(parts / 20, 1);
    auto quantiles = [&](double weighted_place::*axis, double &low, double &high) {
        std::sort(places.begin(), places.end(),
                  [axis](const weighted_place &a, const weighted_place &b) { return a.*axis < b.*axis; });
        std::uint64_t seen = 0;
        bool low_found = false, high_found = false;
        low = high = places.front().*axis;
        for (const weighted_place &p : places) {
            seen += p.parts;
            if (!low_found && seen > trimmed)
                low = p.*axis, low_found = true;
            if (!high_found && seen >= parts - trimmed)
                high = p.*axis, high_found = true;
        }
    };
    double x_lo, x_hi, y_lo, y_hi;
    quantiles(&weighted_place::x, x_lo, x_hi);
    quantiles(&weighted_place::y, y_lo, y_hi);
    const double reach = std::max(OUTLIER_REACH * std::max(x_hi - x_lo, y_hi - y_lo), OUTLIER_REACH_MIN);
    return {x_lo - reach, x_hi + reach, y_lo - reach, y_hi + reach};
}

// The window of span_x by span_y round mid_x, mid_y at a scale, widened
// where the panels would be too small for their captions, and the page
// round the two panels.
void fit_page(page_layout &page, const preview &picture, double scale, double span_x, double span_y, double mid_x,
              double mid_y)
{
    page.scale = scale;
    span_x = std::max(span_x, PANEL_MIN_WIDTH / page.scale);
    span_y = std::max(span_y, PANEL_MIN_HEIGHT / page.scale);
    page.x0 = mid_x - span_x / 2, page.x1 = mid_x + span_x / 2;
    page.y0 = mid_y - span_y / 2, page.y1 = mid_y + span_y / 2;
    page.width = span_x * page.scale, page.height = span_y * page.scale;
    // The grid's lines about every 65 page units, and never fewer than
    // eight over the longer side.
    page.step = grid_step(std::min(std::max(span_x, span_y), 520 / page.scale));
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
    const bool warned = picture.sides[SIDE_TOP].warned + picture.sides[SIDE_BOTTOM].warned != 0;
    const bool cells = picture.sides[SIDE_TOP].as_grid || picture.sides[SIDE_BOTTOM].as_grid;
    page.legend_y = page.below() + LEGEND_BELOW + (warned ? CAPTION_LINE * WARNED_LINES : 0) +
                    (cells ? CAPTION_LINE * CELL_LINES : 0);
    page.page_height = page.legend_y + 40 + (picture.sides[SIDE_TOP].as_grid || picture.sides[SIDE_BOTTOM].as_grid ? 18 : 0);
}

// How many places inside the window lack a label or a stack's count, or
// are too near another place to be pointed at.
std::size_t crowded_places(const side_places &laid)
{
    return static_cast<std::size_t>(std::count_if(laid.places.begin(), laid.places.end(), [](const mark_place &p) {
        return !p.outside && (!p.label_shown || (p.count > 1 && !p.badge_shown) || p.room < HIT_ROOM);
    }));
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

std::string script_coordinate(double value)
{
    return value == 0 && std::signbit(value) ? "-0" : whole_number(value);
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
    // The parts in the file's own X: those drawn as marks, and the corners
    // of the cells of a side drawn as cells, cut to its parts' extent.
    std::vector<weighted_place> places;
    std::uint64_t parts = 0;
    for (side_kind side : {SIDE_TOP, SIDE_BOTTOM}) {
        const preview_side &s = picture.sides[side];
        const double flip = side == SIDE_TOP ? 1 : -1;
        for (const preview_mark &mark : s.marks)
            places.push_back({flip * mark.x, mark.y, 1});
        for (const preview_mark &mark : s.apart)
            places.push_back({flip * mark.x, mark.y, 1});
        parts += s.marks.size() + s.apart.size();
        const density_grid &g = s.grid;
        for (std::size_t i = 0; s.as_grid && i < g.counts.size(); ++i) {
            const std::uint64_t count = g.counts[i].of[0] + g.counts[i].of[1] + g.counts[i].of[2];
            if (count == 0)
                continue;
            const double x = g.x0 + static_cast<double>(i % PREVIEW_CELLS) * g.cell;
            const double y = g.y0 + static_cast<double>(i / PREVIEW_CELLS) * g.cell;
            const double x0 = std::max(x, g.x_min), x1 = std::min(x + g.cell, g.x_max);
            const double y0 = std::max(y, g.y_min), y1 = std::min(y + g.cell, g.y_max);
            places.push_back({flip * x0, y0, count / 2});
            places.push_back({flip * x1, y1, count - count / 2});
            parts += count;
        }
    }
    // The window is fitted to the parts but the outliers, which are drawn
    // at its edge.
    part_extent all;
    const bulk_bounds bulk = parts >= OUTLIER_PARTS_MIN ? bulk_of(places, parts)
                                                        : bulk_bounds{-HUGE_VAL, HUGE_VAL, -HUGE_VAL, HUGE_VAL};
    for (const weighted_place &p : places) {
        const double x = p.x, y = p.y;
        if (x < bulk.x_min || x > bulk.x_max || y < bulk.y_min || y > bulk.y_max)
            continue;
        all.x_min = all.any ? std::min(all.x_min, x) : x, all.x_max = all.any ? std::max(all.x_max, x) : x;
        all.y_min = all.any ? std::min(all.y_min, y) : y, all.y_max = all.any ? std::max(all.y_max, y) : y;
        all.any = true;
    }
    if (!all.any)
        all = {true, 0, 100, 0, 100};
    // A margin around the parts, a twentieth of the longer side (ten units
    // round a single place).
    const double longer = std::max(all.x_max - all.x_min, all.y_max - all.y_min);
    const double margin = longer > 0 ? longer / 20 : 10;
    const double span_x = all.x_max - all.x_min + 2 * margin, span_y = all.y_max - all.y_min + 2 * margin;
    const double mid_x = (all.x_min + all.x_max) / 2, mid_y = (all.y_min + all.y_max) / 2;
    auto fit = [&](double scale) { fit_page(page, picture, scale, span_x, span_y, mid_x, mid_y); };
    // The least scale at which every part inside the window has its labels
    // drawn and room to be pointed at, between the one that fits the
    // window to PANEL_MAX and the one that fits it to PANEL_BOUND; where
    // none does, the least at which as few parts lack them as at the
    // bound, so that a board too dense for any is not drawn larger than
    // helps.
    const double least = PANEL_MAX / std::max(span_x, span_y);
    const double most = std::max(least, PANEL_BOUND / std::max(span_x, span_y));
    for (side_kind side : {SIDE_TOP, SIDE_BOTTOM})
        if (!picture.sides[side].as_grid)
            page.laid[side] = group_places(picture.sides[side]);
    auto crowded = [&](double scale) {
        fit(scale);
        std::size_t count = 0;
        for (side_kind side : {SIDE_TOP, SIDE_BOTTOM})
            if (!picture.sides[side].as_grid) {
                place_marks(picture.sides[side], page.laid[side], panel_scale(page, side));
                count += crowded_places(page.laid[side]);
            }
        return count;
    };
    double scale = least, laid_at = 0;  // no scale is 0
    auto lay_at = [&](double at) { return laid_at = at, crowded(at); };
    if (most > least * GROW_STEP) {
        const std::size_t at_least = lay_at(least);
        const std::size_t at_most = at_least == 0 ? 0 : lay_at(most);
        std::size_t drawn = 0;
        for (const side_places &laid : page.laid)
            drawn += laid.places.size();
        // A board that leaves more than a tenth of its places crowded at
        // the bound is past it: drawn at the bound, without the search.
        if (at_most < at_least)
            scale = most;
        if (at_most < at_least && at_most * 10 <= drawn) {
            double lower = least;
            while (scale / lower > GROW_STEP) {
                const double mid = std::sqrt(lower * scale);
                (lay_at(mid) > at_most ? lower : scale) = mid;
            }
        }
    }
    if (laid_at != scale)
        crowded(scale);
    return page;
}

origin_note::origin_note(const panel_scale &at)
{
    const double top = PANEL_TOP, bottom = at.bottom, left = at.left, right = at.right;
    const double x_min = at.x_min, x_max = at.x_min + (right - left) / at.scale;
    const double y_max = at.y_max, y_min = at.y_max - (bottom - top) / at.scale;
    x_in = x_min <= 0 && 0 <= x_max, y_in = y_min <= 0 && 0 <= y_max;
    if (x_in && y_in) {
        text = "0,0", x = at.page_x(0) + 4, y = at.page_y(0) - 4;
        return;
    }
    const double ox = std::clamp(0.0, x_min, x_max), oy = std::clamp(0.0, y_min, y_max);
    const double px = at.page_x(ox), py = at.page_y(oy);
    const double dx = ox > 0 ? -1 : ox < 0 ? 1 : 0, dy = oy > 0 ? 1 : oy < 0 ? -1 : 0;  // on the page
    const double len = std::hypot(dx, dy);
    to[0] = dx / len, to[1] = dy / len;
    tip[0] = px + to[0] * 2, tip[1] = py + to[1] * 2;
    const double back_x = px - to[0] * 12, back_y = py - to[1] * 12;
    // Each distance to three figures of its own: the ticks' step may be far
    // coarser than the distance.
    auto distance = [](double d) { return tick_format(std::pow(10.0, std::floor(std::log10(d)) - 2), d).text(d); };
    text = "0,0 is";
    if (ox != 0)
        text.append(" ").append(distance(std::abs(ox))).append(ox > 0 ? " left" : " right");
    if (oy != 0)
        text.append(ox != 0 ? ", " : " ").append(distance(std::abs(oy))).append(oy > 0 ? " down" : " up");
    x = std::clamp(back_x - to[0] * 4, left + 4, right - 4);
    y = std::clamp(back_y - to[1] * 4 + 4, top + 12, bottom - 4);
    const double width = right - left;
    anchor = x > left + width * 0.66 ? "end" : x < left + width * 0.33 ? "start" : "middle";
}

side_places group_places(const preview_side &side)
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
        mark_place place;
        place.at[0] = first.x, place.at[1] = first.y;
        place.first = i, place.count = end - i, place.room = HUGE_VAL;
        for (std::size_t k = i; k < end; ++k)
            place.warned = place.warned || side.marks[order[k]].kind == mark_kind::warned;
        place.ref_label = label_text(first);
        place.label_chars = char_starts(place.ref_label).size();
        places.push_back(std::move(place));
        i = end;
    }
    // The rooms in units of the file, which a scale turns into the page's.
    find_rooms(places);
    for (mark_place &p : places)
        p.file_at[0] = p.at[0], p.file_at[1] = p.at[1], p.file_room = p.room;
    return laid;
}

void place_marks(const preview_side &side, side_places &laid, const panel_scale &at)
{
    const std::vector<std::uint32_t> &order = laid.order;
    std::vector<mark_place> &places = laid.places;
    for (mark_place &p : places) {
        p.at[0] = at.page_x(p.file_at[0]), p.at[1] = at.page_y(p.file_at[1]);
        p.room = std::min(p.file_room * at.scale, ROOM_MAX);
        p.dot = std::clamp(p.room * 0.15, 0.3, 3.5);
        p.ring = std::max(p.dot * 1.8, STACK_RING);
        p.outside = p.at[0] < at.left || p.at[0] > at.right || p.at[1] < PANEL_TOP || p.at[1] > at.bottom;
        p.label = p.ref_label;
        p.label_size = 0, p.label_shown = p.badge_shown = false, p.anchor = "middle";
    }
    // The labels in the order they matter: the outliers' texts, then the
    // stacks' counts, the warned parts' references, the rest; each clear of
    // every mark inside the window, its dot or rings.
    label_boxes placed(at);
    const origin_note origin(at);
    placed.place(text_box(origin.text, 10, origin.x, origin.y, origin.anchor), false);
    for (const mark_place &p : places)
        if (!p.outside) {
            const double r = clear_radius(p);
            placed.place({p.at[0] - r, p.at[1] - r, p.at[0] + r, p.at[1] + r}, false);
        }
    std::vector<std::uint32_t> by_weight(places.size());
    std::iota(by_weight.begin(), by_weight.end(), 0u);
    auto weight = [&](std::uint32_t i) {
        const mark_place &p = places[i];
        return p.outside ? 0 : p.count > 1 ? 1 : p.warned ? 2 : 3;
    };
    std::stable_sort(by_weight.begin(), by_weight.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return weight(a) < weight(b); });
    for (std::uint32_t i : by_weight) {
        mark_place &p = places[i];
        const preview_mark &first = side.marks[order[p.first]];
        if (p.outside) {
            // The arrow's tip just inside the edge, on the line from the
            // panel's middle towards the place; the text inside of it.
            const double mid_x = (at.left + at.right) / 2, mid_y = (PANEL_TOP + at.bottom) / 2;
            const double dx = p.at[0] - mid_x, dy = p.at[1] - mid_y;
            const double t = std::min(std::abs(dx) > 0 ? (at.right - at.left) / 2 / std::abs(dx) : HUGE_VAL,
                                      std::abs(dy) > 0 ? (at.bottom - PANEL_TOP) / 2 / std::abs(dy) : HUGE_VAL);
            const double length = std::hypot(dx, dy);
            p.to[0] = dx / length, p.to[1] = dy / length;
            p.tip[0] = std::clamp(mid_x + dx * t, at.left + 2, at.right - 2);
            p.tip[1] = std::clamp(mid_y + dy * t, PANEL_TOP + 2, at.bottom - 2);
            p.label = p.ref_label + (p.count > 1 ? " \xc3\x97" + std::to_string(p.count) : "") + " X " +
                      script_coordinate(first.x) + " Y " + script_coordinate(first.y);
            p.label_size = OUTLIER_TEXT;
            p.anchor = p.tip[0] > at.right - 100 ? "end" : p.tip[0] < at.left + 100 ? "start" : "middle";
            p.label_x = std::clamp(p.tip[0] - p.to[0] * 16, at.left + 4, at.right - 4);
            const double base = std::clamp(p.tip[1] - p.to[1] * 16 + 4, PANEL_TOP + 14, at.bottom - 6);
            // Down or up the edge, a line at a time, past the texts of
            // other outliers.
            for (int step = 0; step < 8 && !p.label_shown; ++step) {
                p.label_y = base + (base < (PANEL_TOP + at.bottom) / 2 ? 1 : -1) * step * 12;
                p.label_shown = placed.place(text_box(p.label, p.label_size, p.label_x, p.label_y, p.anchor));
            }
            continue;
        }
        // The labels keep clear of a stack's ring, or of a warned part's,
        // or of the one dot: a stack's count below it, the label above it,
        // or else below, right or left of it, at the size its room gives
        // or else at the floor.
        const double clear_of = clear_radius(p), pad = 0.5;
        if (p.count > 1) {
            p.badge_y = p.at[1] + clear_of + pad + 0.95 * BADGE_SIZE;
            const std::string badge = "\xc3\x97" + std::to_string(p.count);
            p.badge_shown = placed.place(text_box(badge, BADGE_SIZE, p.at[0], p.badge_y, "middle"));
        }
        const double roomy = std::max(label_size(p.room, clear_of, p.label_chars), LABEL_FLOOR);
        for (const double size : {roomy, LABEL_FLOOR}) {
            struct spot {
                double x, y;
                const char *anchor;
            };
            const spot spots[] = {
                {p.at[0], p.at[1] - clear_of - pad - 0.25 * size, "middle"},
                {p.at[0], p.at[1] + clear_of + pad + 0.95 * size, "middle"},
                {p.at[0] + clear_of + pad, p.at[1] + 0.35 * size, "start"},
                {p.at[0] - clear_of - pad, p.at[1] + 0.35 * size, "end"},
            };
            for (const spot &at_spot : spots) {
                if (p.count > 1 && &at_spot == &spots[1])
                    continue;  // the count's place
                if (placed.place(text_box(p.label, size, at_spot.x, at_spot.y, at_spot.anchor))) {
                    p.label_size = size, p.label_x = at_spot.x, p.label_y = at_spot.y, p.anchor = at_spot.anchor;
                    p.label_shown = true;
                    break;
                }
            }
            if (p.label_shown || size == LABEL_FLOOR)
                break;
        }
        if (!p.label_shown)
            p.label_size = roomy, p.label_x = p.at[0], p.label_y = p.at[1] - clear_of - pad - 0.25 * roomy;
    }
}

side_places lay_out_marks(const preview_side &side, const panel_scale &at)
{
    side_places laid = group_places(side);
    place_marks(side, laid, at);
    return laid;
}

std::vector<std::uint32_t> near_groups(const side_places &laid)
{
    const std::vector<mark_place> &places = laid.places;
    std::vector<std::uint32_t> leader(places.size());
    std::iota(leader.begin(), leader.end(), 0u);
    auto find = [&](std::uint32_t i) {
        while (leader[i] != i)
            i = leader[i] = leader[leader[i]];
        return i;
    };
    // Only places with less room than HIT_ROOM have such a neighbour; each
    // is joined to those within HIT_ROOM of it, found along X.
    std::vector<std::uint32_t> near;
    for (std::uint32_t i = 0; i < places.size(); ++i)
        if (!places[i].outside && places[i].room < HIT_ROOM)
            near.push_back(i);
    std::sort(near.begin(), near.end(), [&](std::uint32_t a, std::uint32_t b) { return places[a].at[0] < places[b].at[0]; });
    for (std::size_t a = 0; a < near.size(); ++a)
        for (std::size_t b = a + 1; b < near.size() && places[near[b]].at[0] - places[near[a]].at[0] < HIT_ROOM; ++b) {
            const mark_place &p = places[near[a]], &q = places[near[b]];
            if (std::hypot(p.at[0] - q.at[0], p.at[1] - q.at[1]) < HIT_ROOM) {
                const std::uint32_t x = find(near[a]), y = find(near[b]);
                leader[std::max(x, y)] = std::min(x, y);
            }
        }
    for (std::uint32_t i = 0; i < places.size(); ++i)
        leader[i] = find(i);
    return leader;
}
