// The picture: the records the pass tells of kept as bounded marks, or as
// cells of a grid once a side has many, and drawn as SVG text that is the
// same in every locale. Both panels show one window of the board at one
// scale, the bottom one mirrored, as the board is seen from below.
#include "preview.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <string>

#include "classify_chunks.h"

namespace {

// The panels: at most this size on the page, and at least wide and high
// enough for their captions.
constexpr double PANEL_MAX = 520, PANEL_MIN_WIDTH = 400, PANEL_MIN_HEIGHT = 200;
constexpr double PANEL_TOP = 84, PANEL_GAP = 40, PAGE_MARGIN = 24;
// The legend's first line, below the panels' lower edge: past their
// notes and captions.
constexpr double LEGEND_BELOW = 150;
// About how wide a character of a note is, at 10 page units a letter.
constexpr double NOTE_CHAR = 5.4;
// A label is never larger than this, nor does a mark's own room reach
// further, in page units.
constexpr double LABEL_MAX = 11, ROOM_MAX = 60;
// A stack's tooltip names this many of its parts, then how many more.
constexpr std::size_t STACK_NAMED = 12;

const char ELLIPSIS[] = "\xe2\x80\xa6";
const char *const KIND_CLASS[] = {"placed", "warned", "left-out"};

// A number as SVG and a reader want it, whatever the locale, never "-0".
std::string number(double value, int decimals = 1)
{
    char text[400];
    auto done = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    std::string out(text, done.ptr);
    if (out.find_first_not_of("-0.") == std::string::npos && out.starts_with('-'))
        out.erase(0, 1);
    return out;
}

std::string whole(double value)
{
    return number(value, 0);
}

// A coordinate as the script writes it, "-0" included.
std::string script_coordinate(double value)
{
    return value == 0 && std::signbit(value) ? "-0" : whole(value);
}

// The sign before a count of parts at one place.
constexpr std::string_view TIMES = "\xc3\x97";

// The character of bytes at i as XML text appended to out; returns the
// bytes it takes. Valid UTF-8 is kept, anything else is a replacement
// character, and the characters XML gives a meaning are escaped.
std::size_t append_xml_char(std::string_view bytes, std::size_t i, std::string &out)
{
    static const std::string_view replacement = "\xef\xbf\xbd";
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
        switch (b) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if (is_shown_escaped(static_cast<char>(b)))
                out += replacement;
            else
                out += static_cast<char>(b);
        }
        return 1;
    }
    // A UTF-8 sequence: its length from the first byte, then that many
    // continuation bytes and a code point that is shortest, no surrogate
    // and no more than U+10FFFF, nor U+FFFE or U+FFFF.
    const std::size_t length = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 0;
    std::uint32_t code = length == 4 ? b & 0x07u : length == 3 ? b & 0x0fu : b & 0x1fu;
    bool valid = length != 0 && i + length <= bytes.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
        const auto c = static_cast<unsigned char>(bytes[i + k]);
        valid = (c & 0xc0) == 0x80;
        code = code << 6 | (c & 0x3fu);
    }
    static const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && code >= least[length] && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff) &&
            code != 0xfffe && code != 0xffff;
    if (!valid) {
        out += replacement;
        return 1;
    }
    out.append(bytes.substr(i, length));
    return length;
}

// How many of the first bytes, up to a character's end, to keep so that
// their XML text takes at most budget bytes, the "…" of a text cut
// included; cut says whether the text goes on past them.
std::size_t kept_bytes(std::string_view bytes, std::size_t budget, bool &cut)
{
    std::string scratch;
    std::size_t fits = 0, fits_with_ellipsis = 0;  // bytes whose text fits, and fits with room for "…"
    for (std::size_t i = 0; i < bytes.size();) {
        i += append_xml_char(bytes, i, scratch);
        if (scratch.size() > budget) {
            cut = true;
            return fits_with_ellipsis;
        }
        fits = i;
        if (scratch.size() + sizeof ELLIPSIS - 1 <= budget)
            fits_with_ellipsis = i;
    }
    cut = false;
    return fits;
}

// A reference as the mark shows it: its kept bytes, "…" when cut.
std::string shown_ref(const preview_mark &mark)
{
    std::string text = xml_text({mark.ref, mark.ref_size});
    return mark.ref_cut ? text + ELLIPSIS : text;
}

// The id of a mark made from its reference: ASCII letters, digits, "-"
// and "." and other valid UTF-8 kept, any other byte "_" and two hex
// digits. "__" is then in no reference's id, which leaves it to the
// picture's own ids and to the repeats of a reference: the second mark
// with it gets "__2", the third "__3" and so on.
std::string id_of(const preview_mark &mark, std::uint32_t repeat)
{
    const std::string_view bytes(mark.ref, mark.ref_size);
    std::string id, scratch;
    for (std::size_t i = 0; i < bytes.size();) {
        const char c = bytes[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.') {
            id += c;
            ++i;
            continue;
        }
        scratch.clear();
        const std::size_t size = append_xml_char(bytes, i, scratch);
        if (static_cast<unsigned char>(c) >= 0x80 && scratch == bytes.substr(i, size)) {
            id += scratch;
        } else {
            static const char hex[] = "0123456789abcdef";
            for (std::size_t k = 0; k < size; ++k) {
                const auto b = static_cast<unsigned char>(bytes[i + k]);
                id.append(1, '_').append(1, hex[b >> 4]).append(1, hex[b & 15]);
            }
        }
        i += size;
    }
    if (repeat != 0)
        id.append("__").append(std::to_string(repeat + 1));
    return id;
}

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

// How tick labels write the file's values: in units of 1, thousands (k),
// millions (M) or billions (G), with the decimals the step needs.
struct tick_format {
    double unit = 1;
    const char *suffix = "";
    int decimals = 0;

    tick_format(double step, double largest)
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

    std::string text(double value) const
    {
        std::string out = number(value / unit, decimals);
        return out == "0" ? out : out + suffix;
    }
};

std::size_t cell_index(const density_grid &grid, double x, double y)
{
    const auto column = static_cast<std::size_t>((x - grid.x0) / grid.cell);
    const auto row = static_cast<std::size_t>((y - grid.y0) / grid.cell);
    return std::min(row, PREVIEW_CELLS - 1) * PREVIEW_CELLS + std::min(column, PREVIEW_CELLS - 1);
}

bool inside(const density_grid &grid, double x, double y)
{
    const double span = grid.cell * PREVIEW_CELLS;
    return x >= grid.x0 && y >= grid.y0 && x < grid.x0 + span && y < grid.y0 + span;
}

// Doubles the cells until the grid takes in x and y, the old grid becoming
// a quarter of the new one, on the side away from the point.
void count_in_grid(density_grid &grid, double x, double y, mark_kind kind)
{
    if (grid.cell == 0) {
        grid.cell = 1;
        grid.x0 = std::floor(x) - PREVIEW_CELLS / 2.0;
        grid.y0 = std::floor(y) - PREVIEW_CELLS / 2.0;
    }
    while (!inside(grid, x, y)) {
        const double span = grid.cell * PREVIEW_CELLS;
        const bool left = x < grid.x0, below = y < grid.y0;
        std::vector<density_grid::counts_of_kinds> merged(grid.counts.size());
        const std::size_t shift_x = left ? PREVIEW_CELLS / 2 : 0, shift_y = below ? PREVIEW_CELLS / 2 : 0;
        for (std::size_t row = 0; row < PREVIEW_CELLS; ++row)
            for (std::size_t column = 0; column < PREVIEW_CELLS; ++column)
                for (std::size_t k = 0; k < MARK_KINDS; ++k)
                    merged[(row / 2 + shift_y) * PREVIEW_CELLS + column / 2 + shift_x].of[k] +=
                        grid.counts[row * PREVIEW_CELLS + column].of[k];
        grid.counts.swap(merged);
        grid.x0 -= left ? span : 0;
        grid.y0 -= below ? span : 0;
        grid.cell *= 2;
    }
    ++grid.counts[cell_index(grid, x, y)].of[static_cast<std::size_t>(kind)];
}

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

// Text and line elements, each attribute a page place.
void put_text(std::string &svg, const char *cls, double x, double y, std::string_view text,
              std::string_view extra = {})
{
    svg.append("<text class=\"").append(cls).append("\" x=\"").append(number(x)).append("\" y=\"")
        .append(number(y)).append("\"").append(extra).append(">").append(text).append("</text>");
}

void put_line(std::string &svg, const char *cls, double x1, double y1, double x2, double y2)
{
    svg.append("<line class=\"").append(cls).append("\" x1=\"").append(number(x1)).append("\" y1=\"")
        .append(number(y1)).append("\" x2=\"").append(number(x2)).append("\" y2=\"").append(number(y2))
        .append("\"/>");
}

void put_circle(std::string &svg, const char *cls, double x, double y, double r)
{
    svg.append("<circle");
    if (cls)
        svg.append(" class=\"").append(cls).append("\"");
    svg.append(" cx=\"").append(number(x)).append("\" cy=\"").append(number(y)).append("\" r=\"")
        .append(number(r, 2)).append("\"/>");
}

// The grid lines at multiples of the step, labelled in the file's units,
// and the origin: its axes where it is in the window, else a marker at
// the edge that points to it and says how far it is.
void draw_grid(std::string &svg, const page_layout &page, const panel_scale &at)
{
    const double top = PANEL_TOP, bottom = page.below(), left = at.left, right = at.left + page.width;
    const double x_min = at.x_min, x_max = at.x_min + page.width / page.scale, y_min = page.y0, y_max = page.y1;
    for (double x = std::ceil(x_min / page.step) * page.step; x <= x_max; x += page.step) {
        put_line(svg, "grid", at.page_x(x), top, at.page_x(x), bottom);
        put_text(svg, "tick", at.page_x(x), bottom + 14, page.ticks.text(x), " text-anchor=\"middle\"");
        svg += "\n";
    }
    for (double y = std::ceil(y_min / page.step) * page.step; y <= y_max; y += page.step) {
        put_line(svg, "grid", left, at.page_y(y), right, at.page_y(y));
        put_text(svg, "tick", left - 4, at.page_y(y) + 4, page.ticks.text(y), " text-anchor=\"end\"");
        svg += "\n";
    }
    const bool x_in = x_min <= 0 && 0 <= x_max, y_in = y_min <= 0 && 0 <= y_max;
    if (x_in)
        put_line(svg, "axis", at.page_x(0), top, at.page_x(0), bottom);
    if (y_in)
        put_line(svg, "axis", left, at.page_y(0), right, at.page_y(0));
    if (x_in && y_in) {
        put_text(svg, "origin", at.page_x(0) + 4, at.page_y(0) - 4, "0,0");
        svg += "\n";
        return;
    }
    // The marker: at the edge nearest the origin, an arrow towards it.
    const double ox = std::clamp(0.0, x_min, x_max), oy = std::clamp(0.0, y_min, y_max);
    const double px = at.page_x(ox), py = at.page_y(oy);
    const double dx = ox > 0 ? -1 : ox < 0 ? 1 : 0, dy = oy > 0 ? 1 : oy < 0 ? -1 : 0;  // on the page
    const double len = std::hypot(dx, dy), ux = dx / len, uy = dy / len;
    const double tip_x = px + ux * 2, tip_y = py + uy * 2, back_x = px - ux * 12, back_y = py - uy * 12;
    svg.append("<path class=\"origin-marker\" d=\"M").append(number(tip_x)).append(" ").append(number(tip_y))
        .append(" L").append(number(back_x - uy * 5)).append(" ").append(number(back_y + ux * 5))
        .append(" L").append(number(back_x + uy * 5)).append(" ").append(number(back_y - ux * 5))
        .append(" Z\"/>");
    // Each distance to three figures of its own: the ticks' step may be far
    // coarser than the distance.
    auto distance = [](double d) { return tick_format(std::pow(10.0, std::floor(std::log10(d)) - 2), d).text(d); };
    std::string offset = "0,0 is";
    if (ox != 0)
        offset.append(" ").append(distance(std::abs(ox))).append(ox > 0 ? " left" : " right");
    if (oy != 0)
        offset.append(ox != 0 ? ", " : " ").append(distance(std::abs(oy))).append(oy > 0 ? " down" : " up");
    const double text_x = std::clamp(back_x - ux * 4, left + 4, right - 4);
    const double text_y = std::clamp(back_y - uy * 4 + 4, top + 12, bottom - 4);
    const char *anchor = text_x > left + page.width * 0.66 ? " text-anchor=\"end\""
                         : text_x < left + page.width * 0.33 ? "" : " text-anchor=\"middle\"";
    put_text(svg, "origin", text_x, text_y, offset, anchor);
    svg += "\n";
}

// The cells of a side in the grid form, each cut to the parts' extent,
// shaded by the square root of its count, so that one hot spot does not
// wash out the rest, and outlined where it holds a warned record.
void draw_cells(std::string &svg, const preview_side &side, const panel_scale &at)
{
    const density_grid &grid = side.grid;
    const part_extent &e = side.extent;
    std::uint64_t most = 1;
    for (const auto &c : grid.counts)
        most = std::max(most, c.of[0] + c.of[1] + c.of[2]);
    // A cell's edges, the same for the cells either side of them, so that
    // no seam shows between them; a cell cut to a line keeps half a unit.
    auto edges = [&](double from, double to, double low, double high, bool x_axis, double &a, double &b) {
        from = std::max(from, low), to = std::min(to, high);
        a = x_axis ? at.page_x(from) : at.page_y(to);
        b = x_axis ? at.page_x(to) : at.page_y(from);
        if (b - a < 0.5)
            a = (a + b) / 2 - 0.25, b = a + 0.5;
    };
    for (std::size_t i = 0; i < grid.counts.size(); ++i) {
        const auto &c = grid.counts[i];
        const std::uint64_t count = c.of[0] + c.of[1] + c.of[2];
        if (count == 0)
            continue;
        const double x = grid.x0 + static_cast<double>(i % PREVIEW_CELLS) * grid.cell;
        const double y = grid.y0 + static_cast<double>(i / PREVIEW_CELLS) * grid.cell;
        double left, right, top, bottom;
        edges(x, x + grid.cell, e.x_min, e.x_max, true, left, right);
        edges(y, y + grid.cell, e.y_min, e.y_max, false, top, bottom);
        const double shade = 0.12 + 0.88 * std::sqrt(static_cast<double>(count) / static_cast<double>(most));
        svg.append("<rect class=\"cell").append(c.of[1] != 0 ? " warned-cell" : "").append("\" x=\"")
            .append(number(left)).append("\" y=\"").append(number(top)).append("\" width=\"")
            .append(number(right - left)).append("\" height=\"").append(number(bottom - top))
            .append("\" fill-opacity=\"").append(number(shade, 2)).append("\"><title>X ")
            .append(whole(std::max(x, e.x_min))).append(" to ").append(whole(std::min(x + grid.cell, e.x_max)))
            .append(", Y ").append(whole(std::max(y, e.y_min))).append(" to ")
            .append(whole(std::min(y + grid.cell, e.y_max))).append(": ")
            .append(std::to_string(c.of[0] + c.of[1])).append(" placed, ").append(std::to_string(c.of[1]))
            .append(" warned, ").append(std::to_string(c.of[2])).append(" left out</title></rect>\n");
    }
}

// Parts at one place: the marks' indices in the side's marks, from first
// to first + count in the order of places.
struct place {
    double at[2];  // X and Y on the page
    std::size_t first, count;
    double room = ROOM_MAX;  // to the nearest other place
};

// The places as a k-d tree: each range's middle place splits the rest
// along the axis stored for it.
struct place_tree {
    std::vector<place> &places;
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
                         [along](const place &a, const place &b) { return a.at[along] < b.at[along]; });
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
        const place &p = places[mid], &q = places[self];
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
void find_rooms(std::vector<place> &places)
{
    place_tree tree{places, std::vector<std::uint8_t>(places.size())};
    tree.build(0, places.size());
    for (std::size_t i = 0; i < places.size(); ++i)
        tree.nearest(0, places.size(), i, places[i].room);
}

// The tooltip of one part: reference, X and Y as the script writes them
// (and on the bottom side the file's own X), line, what became of it.
std::string part_title(const preview_side &side, const preview_mark &mark, side_kind which)
{
    std::string title = shown_ref(mark) + " X " + script_coordinate(mark.x);
    if (which == SIDE_BOTTOM)
        title += " (file " + whole(-mark.x) + ")";
    title += " Y " + script_coordinate(mark.y) + ", line " + std::to_string(mark.line_no);
    if (mark.kind == mark_kind::left_out)
        title += ", left out for its reference";
    if (mark.note_size != 0)
        title += ": " + xml_text(std::string_view(side.notes).substr(mark.note_at, mark.note_size));
    else if (mark.kind == mark_kind::warned)
        title += ": warned, as the log tells";
    return title;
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

struct side_counts {
    unsigned long stacks = 0;  // places holding more than one part
};

// Each place of a side as a mark, with its ids, tooltip, label and, for
// a stack, its ring and count.
side_counts draw_marks(std::string &svg, const preview_side &side, side_kind which, const panel_scale &at,
                       const std::vector<std::uint32_t> &repeats)
{
    side_counts counts;
    std::vector<std::uint32_t> order(side.marks.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const preview_mark &ma = side.marks[a], &mb = side.marks[b];
        return ma.x != mb.x ? ma.x < mb.x : ma.y > mb.y;
    });
    std::vector<place> places;
    for (std::size_t i = 0; i < order.size();) {
        std::size_t end = i + 1;
        const preview_mark &first = side.marks[order[i]];
        while (end < order.size() && side.marks[order[end]].x == first.x && side.marks[order[end]].y == first.y)
            ++end;
        places.push_back({{at.page_x(first.x), at.page_y(first.y)}, i, end - i});
        i = end;
    }
    find_rooms(places);
    for (const place &p : places) {
        const double px = p.at[0], py = p.at[1];
        const preview_mark &first = side.marks[order[p.first]];
        const double r = std::clamp(p.room * 0.15, 0.3, 3.5);
        const std::string label = shown_ref(first), badge = p.count > 1 ? std::string(TIMES) + std::to_string(p.count) : "";
        const std::size_t chars = std::max<std::size_t>(first.ref_size + first.ref_cut, badge.empty() ? 0 : badge.size() - 1);
        const double size = label_size(p.room, p.count > 1 ? r * 1.8 : r, chars);
        const double gap = (p.count > 1 ? r * 1.8 : r) * 1.3;
        const std::string font = " font-size=\"" + number(size, 2) + "\"";
        auto kind_of = [&](std::size_t k) { return KIND_CLASS[static_cast<int>(side.marks[order[k]].kind)]; };
        if (p.count == 1) {
            const std::uint32_t i = order[p.first];
            svg.append("<g id=\"").append(id_of(side.marks[i], repeats[i])).append("\" class=\"part ").append(kind_of(p.first))
                .append("\"><title>").append(part_title(side, first, which)).append("</title>");
            put_circle(svg, nullptr, px, py, r);
            svg.append("<text x=\"").append(number(px)).append("\" y=\"").append(number(py - gap)).append("\"")
                .append(font).append(">").append(label).append("</text></g>\n");
            continue;
        }
        ++counts.stacks;
        svg.append("<g class=\"stack\"><title>").append(std::to_string(p.count)).append(" parts at one place: ");
        for (std::size_t k = p.first; k < p.first + std::min(p.count, STACK_NAMED); ++k)
            svg.append(k == p.first ? "" : "; ").append(part_title(side, side.marks[order[k]], which));
        if (p.count > STACK_NAMED)
            svg.append("; and ").append(std::to_string(p.count - STACK_NAMED)).append(" more");
        svg += "</title>";
        put_circle(svg, "ring", px, py, r * 1.8);
        for (std::size_t k = p.first; k < p.first + p.count; ++k) {
            svg.append("<g id=\"").append(id_of(side.marks[order[k]], repeats[order[k]])).append("\" class=\"part ").append(kind_of(k)).append("\">");
            put_circle(svg, nullptr, px, py, r);
            svg += "</g>";
        }
        put_text(svg, "ref", px, py - gap, label, font);
        put_text(svg, "badge", px, py + gap + size * 0.8, badge, font);
        svg += "</g>\n";
    }
    return counts;
}

void draw_side(std::string &svg, const preview &picture, side_kind which, const page_layout &page,
               const std::vector<std::uint32_t> &repeats)
{
    const preview_side &side = picture.sides[which];
    const panel_scale at(page, which);
    const double left = at.left, below = page.below();
    const char *name = which == SIDE_TOP ? "top" : "bottom";
    svg.append("<g class=\"side ").append(name).append("\">\n");
    put_text(svg, "heading", left, PANEL_TOP - 12,
             which == SIDE_TOP ? "Top side" : "Bottom side, seen from below");
    svg.append("\n<rect class=\"frame\" x=\"").append(number(left)).append("\" y=\"").append(number(PANEL_TOP))
        .append("\" width=\"").append(number(page.width)).append("\" height=\"").append(number(page.height))
        .append("\"/>\n");
    side_counts counts;
    std::vector<std::string> notes;  // the lines below the panel, after the scale bar's
    if (!side.extent.any) {
        put_text(svg, "empty", left + page.width / 2, PANEL_TOP + page.height / 2, "no components on this side");
        svg += "\n";
    } else {
        draw_grid(svg, page, at);
        svg.append("<g clip-path=\"url(#__clip-").append(name).append(")\">\n");
        if (side.as_grid)
            draw_cells(svg, side, at);
        else
            counts = draw_marks(svg, side, which, at, repeats);
        svg += "</g>\n";
        // A scale bar of one step, and the parts' extent.
        put_line(svg, "scale", left, below + 36, left + page.step * page.scale, below + 36);
        put_text(svg, "note", left + page.step * page.scale + 6, below + 40,
                 page.ticks.text(page.step) + " units of the file");
        const part_extent &e = side.extent;
        notes.push_back("parts X " + whole(e.x_min) + " to " + whole(e.x_max) + ", Y " + whole(e.y_min) + " to " +
                        whole(e.y_max));
    }
    if (which == SIDE_BOTTOM)
        notes.emplace_back("X as the script writes it: the file's X negated");
    double y = below + 40;
    for (const std::string &note : notes) {
        y += 15;
        put_text(svg, "note", left, y, note);
    }
    std::vector<std::string> captions = {std::to_string(side.placed) + " placed, " + std::to_string(side.left_out) +
                                         " left out, " + warnings_count(side.warnings)};
    if (counts.stacks != 0)
        captions.push_back(count_of(counts.stacks, "place holds", "places hold") + " more than one part");
    if (!side.opened)
        captions.emplace_back("no section of this side was converted");
    if (side.as_grid)
        captions.push_back("more than " + std::to_string(PREVIEW_MARKS_MAX) +
                           " marks: drawn as cells shaded by how many components they hold");
    for (const std::string &caption : captions) {
        y += 18;
        put_text(svg, "caption", left, y, caption);
    }
    svg += "\n</g>\n";
}

// What the marks and cells mean, below the panels.
void draw_legend(std::string &svg, const preview &picture, const page_layout &page)
{
    double y = page.below() + LEGEND_BELOW, x = page.left[SIDE_TOP];
    svg += "<g class=\"legend\">\n";
    auto item = [&](const char *cls, const char *text) {
        svg.append("<g class=\"key ").append(cls).append("\">");
        put_circle(svg, nullptr, x + 4, y - 4, 3.5);
        svg += "</g>";
        put_text(svg, "note", x + 12, y, text);
        x += 12 + NOTE_CHAR * static_cast<double>(std::string_view(text).size()) + 18;
    };
    item("placed", "placed");
    item("warned", "placed, with a warning (in its tooltip)");
    item("left-out", "left out for its reference");
    put_circle(svg, "ring", x + 4, y - 4, 6);
    put_text(svg, "badge", x + 16, y, std::string(TIMES) + "2", " font-size=\"10\"");
    put_text(svg, "note", x + 30, y, "parts at one place");
    x += 30 + NOTE_CHAR * 18 + 18;
    if (picture.sides[SIDE_TOP].as_grid || picture.sides[SIDE_BOTTOM].as_grid) {
        x = page.left[SIDE_TOP], y += 18;
        for (const double shade : {0.12, 0.56, 1.0}) {
            svg.append("<rect class=\"cell\" x=\"").append(number(x)).append("\" y=\"").append(number(y - 9))
                .append("\" width=\"10\" height=\"10\" fill-opacity=\"").append(number(shade, 2)).append("\"/>");
            x += 10;
        }
        put_text(svg, "note", x + 6, y, "cells: more components darker (square root of the count)");
        x += 6 + NOTE_CHAR * 56 + 18;
        svg.append("<rect class=\"cell warned-cell\" x=\"").append(number(x)).append("\" y=\"").append(number(y - 9))
            .append("\" width=\"10\" height=\"10\" fill-opacity=\"0.3\"/>");
        put_text(svg, "note", x + 16, y, "a cell with a warned record");
    }
    svg += "\n</g>\n";
}

// Which of the marks with its reference each mark is, in the order of
// sides and lines, from 0: the reference met again gets "__2", "__3" and
// so on after its id. Ids differ just where the kept references do.
void number_repeats(const preview &picture, std::vector<std::uint32_t> (&repeats)[2])
{
    struct named {
        const preview_mark *mark;
        std::uint32_t *repeat;
    };
    std::vector<named> all;
    for (side_kind side : {SIDE_TOP, SIDE_BOTTOM}) {
        const auto &marks = picture.sides[side].marks;
        repeats[side].assign(marks.size(), 0);
        for (std::size_t i = 0; i < marks.size(); ++i)
            all.push_back({&marks[i], &repeats[side][i]});
    }
    auto ref = [](const named &n) { return std::string_view(n.mark->ref, n.mark->ref_size); };
    std::stable_sort(all.begin(), all.end(), [&](const named &a, const named &b) { return ref(a) < ref(b); });
    for (std::size_t i = 1; i < all.size(); ++i)
        if (ref(all[i]) == ref(all[i - 1]))
            *all[i].repeat = *all[i - 1].repeat + 1;
}

const char STYLE[] =
    "<style>\n"
    ".page { fill: #ffffff; }\n"
    "text { fill: #222; }\n"
    ".frame { fill: #fcfcfc; stroke: #888; }\n"
    ".grid { stroke: #e2e2e2; }\n"
    ".axis { stroke: #555; stroke-dasharray: 4 3; }\n"
    ".tick, .note, .origin { fill: #555; font-size: 10px; }\n"
    ".origin-marker { fill: #555; }\n"
    ".heading, .title { font-weight: bold; }\n"
    ".empty { fill: #777; font-style: italic; text-anchor: middle; }\n"
    ".ref, .part text { fill: #333; text-anchor: middle; }\n"
    ".badge { fill: #7b1fa2; font-weight: bold; text-anchor: middle; }\n"
    ".placed circle { fill: #1f5fbf; }\n"
    ".warned circle { fill: #e07000; stroke: #803000; stroke-width: 0.5; }\n"
    ".left-out circle { fill: none; stroke: #777; stroke-width: 0.8; }\n"
    ".ring { fill: none; stroke: #7b1fa2; stroke-width: 1; }\n"
    ".cell { fill: #1f5fbf; shape-rendering: crispEdges; }\n"
    ".warned-cell { stroke: #e07000; stroke-width: 1; }\n"
    ".scale { stroke: #000; stroke-width: 2; }\n"
    ".part:hover circle, .stack:hover .part circle { stroke: #d4007f; stroke-width: 2px; }\n"
    ".part:hover text, .stack:hover .ref { fill: #d4007f; font-weight: bold; }\n"
    ".part:target circle { stroke: #d4007f; stroke-width: 3px; r: 8px; fill-opacity: 0.7; }\n"
    ".part:target text { fill: #d4007f; font-weight: bold; }\n"
    "@media (prefers-color-scheme: dark) {\n"
    "  .page { fill: #17191d; }\n"
    "  text, .ref, .part text { fill: #e4e4e4; }\n"
    "  .frame { fill: #202328; stroke: #8a8a8a; }\n"
    "  .grid { stroke: #33373d; }\n"
    "  .axis, .scale { stroke: #c8c8c8; }\n"
    "  .tick, .note, .origin { fill: #b4b4b4; }\n"
    "  .origin-marker { fill: #b4b4b4; }\n"
    "  .placed circle, .cell { fill: #5b9cff; }\n"
    "  .warned circle { fill: #ff9b3d; stroke: #ffd3a8; }\n"
    "  .left-out circle { stroke: #b4b4b4; }\n"
    "  .ring { stroke: #d59cff; }\n"
    "  .badge { fill: #d59cff; }\n"
    "  .warned-cell { stroke: #ff9b3d; }\n"
    "}\n"
    "@media print {\n"
    "  @page { size: landscape; margin: 10mm; }\n"
    "}\n"
    "</style>\n";

}  // namespace

std::string preview_svg(const preview &picture, std::string_view file_name)
{
    const page_layout page = lay_out(picture);
    std::vector<std::uint32_t> repeats[2];
    number_repeats(picture, repeats);
    const std::string title = "zirk: what the script places for " + xml_text(file_name);
    std::string svg;
    svg.reserve(64 * 1024 + (picture.sides[0].marks.size() + picture.sides[1].marks.size()) * 512);
    svg.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ")
        .append(whole(std::ceil(page.page_width))).append(" ").append(whole(std::ceil(page.page_height)))
        .append("\" font-family=\"sans-serif\" font-size=\"12\">\n<title>").append(title).append("</title>\n")
        .append(STYLE).append("<defs>");
    for (side_kind side : {SIDE_TOP, SIDE_BOTTOM})
        svg.append("<clipPath id=\"__clip-").append(side == SIDE_TOP ? "top" : "bottom")
            .append("\"><rect x=\"").append(number(page.left[side])).append("\" y=\"").append(number(PANEL_TOP))
            .append("\" width=\"").append(number(page.width)).append("\" height=\"").append(number(page.height))
            .append("\"/></clipPath>");
    svg += "</defs>\n<rect class=\"page\" width=\"100%\" height=\"100%\"/>\n";
    put_text(svg, "title", page.left[SIDE_TOP], 30, title, " font-size=\"16\"");
    const unsigned long top = picture.sides[SIDE_TOP].warnings, bottom = picture.sides[SIDE_BOTTOM].warnings,
                        other = picture.other_warnings + picture.waiting;
    put_text(svg, "note", page.left[SIDE_TOP], 50,
             warnings_count(top + bottom + other) + " in all, as the log counts them: " +
                 std::to_string(top) + " on the top side's records, " + std::to_string(bottom) +
                 " on the bottom side's, " + std::to_string(other) + " on other lines or the file as a whole");
    svg += "\n";
    for (side_kind side : {SIDE_TOP, SIDE_BOTTOM})
        draw_side(svg, picture, side, page, repeats[side]);
    draw_legend(svg, picture, page);
    svg += "</svg>\n";
    return svg;
}

namespace {

// A mark for a record placed, placed with the warnings in note, or left
// out; past PREVIEW_MARKS_MAX on its side, a count in the grid.
void add_mark(preview_side &s, mark_kind kind, double x, double y, std::string_view ref, unsigned long line_no,
              std::string_view note)
{
    part_extent &e = s.extent;
    e.x_min = e.any ? std::min(e.x_min, x) : x, e.x_max = e.any ? std::max(e.x_max, x) : x;
    e.y_min = e.any ? std::min(e.y_min, y) : y, e.y_max = e.any ? std::max(e.y_max, y) : y;
    e.any = true;
    if (!s.as_grid && s.marks.size() == PREVIEW_MARKS_MAX) {
        for (const preview_mark &mark : s.marks)
            count_in_grid(s.grid, mark.x, mark.y, mark.kind);
        s.marks.clear();
        s.marks.shrink_to_fit();
        s.notes.clear();
        s.notes.shrink_to_fit();
        s.as_grid = true;
    }
    if (s.as_grid) {
        count_in_grid(s.grid, x, y, kind);
        return;
    }
    preview_mark mark{x, y, line_no, 0, 0, kind, 0, false, {}};
    bool cut = false;
    const std::size_t ref_size = kept_bytes(ref.substr(0, PREVIEW_REF_KEPT + 1), PREVIEW_REF_KEPT, cut);
    std::copy_n(ref.data(), ref_size, mark.ref);
    mark.ref_size = static_cast<std::uint8_t>(ref_size);
    mark.ref_cut = cut || ref.size() > PREVIEW_REF_KEPT + 1;
    if (!note.empty() && s.notes.size() + PREVIEW_NOTE_MAX <= PREVIEW_NOTES_MAX) {
        const std::size_t note_size = kept_bytes(note.substr(0, PREVIEW_NOTE_MAX + 1), PREVIEW_NOTE_MAX, cut);
        mark.note_at = static_cast<std::uint32_t>(s.notes.size());
        mark.note_size = static_cast<std::uint8_t>(note_size);
        s.notes.append(note.substr(0, note_size));
        if (cut || note.size() > PREVIEW_NOTE_MAX + 1) {
            s.notes.append(ELLIPSIS);
            mark.note_size = static_cast<std::uint8_t>(note_size + sizeof ELLIPSIS - 1);
        }
    }
    s.marks.push_back(mark);
}

// The warnings waiting for a record go to its side when they are of its
// line.
void take_waiting(preview &p, side_kind side, unsigned long line_no)
{
    if (p.waiting != 0 && p.waiting_line == line_no) {
        p.sides[side].warnings += p.waiting;
        p.waiting = 0;
    }
}

}  // namespace

void preview::section_opened(const section_start &event)
{
    sides[event.side].opened = true;
}

void preview::record_placed(const placed_record &event)
{
    take_waiting(*this, event.side, event.line_no);
    preview_side &s = sides[event.side];
    ++s.placed;
    s.warned += !event.warnings.empty();
    add_mark(s, event.warnings.empty() ? mark_kind::placed : mark_kind::warned, event.x.value,
             event.y.value, event.reference, event.line_no, event.warnings);
}

void preview::record_left_out(const left_out_record &event)
{
    take_waiting(*this, event.side, event.line_no);
    ++sides[event.side].left_out;
    if (event.has_place)
        add_mark(sides[event.side], mark_kind::left_out, event.x.value, event.y.value,
                 event.reference, event.line_no, {});
}

void preview::record_gave_no_line(const lineless_record &event)
{
    take_waiting(*this, event.side, event.line_no);
}

void preview::warning_found(const placement_warning &event)
{
    if (waiting != 0 && waiting_line != event.line_no) {
        other_warnings += waiting;
        waiting = 0;
    }
    waiting_line = event.line_no;
    ++waiting;
}

std::string xml_text(std::string_view bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size();)
        i += append_xml_char(bytes, i, text);
    return text;
}
