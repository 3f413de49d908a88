// The picture: the records the pass tells of kept as marks, or as cells
// of a grid once a side has many, and drawn as SVG text that is the same
// in every locale.
#include "preview.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

constexpr std::size_t REF_MAX = 24;    // bytes of a reference kept for a mark
constexpr std::size_t NOTE_MAX = 300;  // bytes of a mark's warnings kept

// The page: two square panels side by side, each with room for its
// heading above and its caption below.
constexpr double PAGE_WIDTH = 1200, PAGE_HEIGHT = 720;
constexpr double PANEL_LEFT[2] = {50, 650}, PANEL_TOP = 90, PANEL_SIZE = 500;

// A number as SVG and a reader want it, whatever the locale: one decimal
// for places on the page, none for the file's own values.
std::string number(double value, int decimals = 1)
{
    char text[64];
    if (value == 0)
        value = 0;  // no "-0" on the page
    auto done = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, done.ptr);
}

std::string whole(double value)
{
    return number(value, 0);
}

// 1, 2 or 5 times a power of ten, the least at least span / 8: about eight
// grid lines over the panel.
double grid_step(double span)
{
    const double wanted = span / 8;
    double power = 1;
    while (power * 10 <= wanted)
        power *= 10;
    while (power > wanted && power > 1e-9)
        power /= 10;
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (power * factor >= wanted)
            return power * factor;
    return power * 10;
}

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
void count_in_grid(density_grid &grid, double x, double y)
{
    if (grid.cell == 0) {
        grid.cell = 1;
        grid.x0 = std::floor(x) - PREVIEW_CELLS / 2.0;
        grid.y0 = std::floor(y) - PREVIEW_CELLS / 2.0;
    }
    while (!inside(grid, x, y)) {
        const double span = grid.cell * PREVIEW_CELLS;
        const bool left = x < grid.x0, below = y < grid.y0;
        std::vector<std::uint64_t> merged(grid.counts.size());
        const std::size_t shift_x = left ? PREVIEW_CELLS / 2 : 0, shift_y = below ? PREVIEW_CELLS / 2 : 0;
        for (std::size_t row = 0; row < PREVIEW_CELLS; ++row)
            for (std::size_t column = 0; column < PREVIEW_CELLS; ++column)
                merged[(row / 2 + shift_y) * PREVIEW_CELLS + column / 2 + shift_x] +=
                    grid.counts[row * PREVIEW_CELLS + column];
        grid.counts.swap(merged);
        grid.x0 -= left ? span : 0;
        grid.y0 -= below ? span : 0;
        grid.cell *= 2;
    }
    ++grid.counts[cell_index(grid, x, y)];
}

struct extent {
    double x_min = 0, x_max = 0, y_min = 0, y_max = 0;  // the origin is always in it

    void take(double x, double y)
    {
        x_min = std::min(x_min, x), x_max = std::max(x_max, x);
        y_min = std::min(y_min, y), y_max = std::max(y_max, y);
    }
};

extent extent_of(const preview_side &side)
{
    extent e;
    if (!side.as_grid) {
        for (const preview_mark &mark : side.marks)
            e.take(mark.x, mark.y);
        return e;
    }
    for (std::size_t i = 0; i < side.grid.counts.size(); ++i)
        if (side.grid.counts[i] != 0) {
            const double x = side.grid.x0 + static_cast<double>(i % PREVIEW_CELLS) * side.grid.cell;
            const double y = side.grid.y0 + static_cast<double>(i / PREVIEW_CELLS) * side.grid.cell;
            e.take(x, y);
            e.take(x + side.grid.cell, y + side.grid.cell);
        }
    return e;
}

// Places on the page of one panel: the file's X and Y, Y upwards.
struct panel_scale {
    double left, top, scale, x_min, y_max;

    double page_x(double x) const { return left + (x - x_min) * scale; }
    double page_y(double y) const { return top + (y_max - y) * scale; }
};

const char *KIND_CLASS[] = {"placed", "warned", "left-out"};

void draw_side(std::string &svg, const preview_side &side, side_kind which)
{
    const double left = PANEL_LEFT[which];
    extent e = extent_of(side);
    double span = std::max({e.x_max - e.x_min, e.y_max - e.y_min, 1.0});
    const double pad = span * 0.05;
    span += 2 * pad;
    const panel_scale at{left, PANEL_TOP, PANEL_SIZE / span, e.x_min - pad, e.y_max + pad};
    const double step = grid_step(span);

    svg += "<g class=\"side " + std::string(which == SIDE_TOP ? "top" : "bottom") + "\">\n";
    svg += "<text class=\"heading\" x=\"" + number(left) + "\" y=\"" + number(PANEL_TOP - 14) + "\">" +
           (which == SIDE_TOP ? "Top side" : "Bottom side, X as the script writes it (negated)") + "</text>\n";
    svg += "<rect class=\"frame\" x=\"" + number(left) + "\" y=\"" + number(PANEL_TOP) + "\" width=\"" +
           number(PANEL_SIZE) + "\" height=\"" + number(PANEL_SIZE) + "\"/>\n";

    // The grid, its lines at multiples of step, labelled in the file's units.
    const double x_end = at.x_min + span, y_start = at.y_max - span;
    for (double x = std::ceil(at.x_min / step) * step; x <= x_end; x += step) {
        const double px = at.page_x(x);
        svg += "<line class=\"grid\" x1=\"" + number(px) + "\" y1=\"" + number(PANEL_TOP) + "\" x2=\"" + number(px) +
               "\" y2=\"" + number(PANEL_TOP + PANEL_SIZE) + "\"/>";
        svg += "<text class=\"tick\" x=\"" + number(px) + "\" y=\"" + number(PANEL_TOP + PANEL_SIZE + 14) +
               "\" text-anchor=\"middle\">" + whole(x) + "</text>\n";
    }
    for (double y = std::ceil(y_start / step) * step; y <= at.y_max; y += step) {
        const double py = at.page_y(y);
        svg += "<line class=\"grid\" x1=\"" + number(left) + "\" y1=\"" + number(py) + "\" x2=\"" +
               number(left + PANEL_SIZE) + "\" y2=\"" + number(py) + "\"/>";
        svg += "<text class=\"tick\" x=\"" + number(left - 4) + "\" y=\"" + number(py + 4) +
               "\" text-anchor=\"end\">" + whole(y) + "</text>\n";
    }
    // The origin.
    svg += "<line class=\"axis\" x1=\"" + number(at.page_x(0)) + "\" y1=\"" + number(PANEL_TOP) + "\" x2=\"" +
           number(at.page_x(0)) + "\" y2=\"" + number(PANEL_TOP + PANEL_SIZE) + "\"/>";
    svg += "<line class=\"axis\" x1=\"" + number(left) + "\" y1=\"" + number(at.page_y(0)) + "\" x2=\"" +
           number(left + PANEL_SIZE) + "\" y2=\"" + number(at.page_y(0)) + "\"/>\n";
    svg += "<text class=\"origin\" x=\"" + number(at.page_x(0) + 4) + "\" y=\"" + number(at.page_y(0) - 4) +
           "\">0,0</text>\n";

    if (side.as_grid) {
        std::uint64_t most = 1;
        for (std::uint64_t count : side.grid.counts)
            most = std::max(most, count);
        for (std::size_t i = 0; i < side.grid.counts.size(); ++i) {
            const std::uint64_t count = side.grid.counts[i];
            if (count == 0)
                continue;
            const double x = side.grid.x0 + static_cast<double>(i % PREVIEW_CELLS) * side.grid.cell;
            const double y = side.grid.y0 + static_cast<double>(i / PREVIEW_CELLS + 1) * side.grid.cell;
            const double size = std::max(side.grid.cell * at.scale, 0.5);
            svg += "<rect class=\"cell\" x=\"" + number(at.page_x(x)) + "\" y=\"" + number(at.page_y(y)) +
                   "\" width=\"" + number(size) + "\" height=\"" + number(size) + "\" fill-opacity=\"" +
                   number(0.15 + 0.85 * static_cast<double>(count) / static_cast<double>(most), 2) + "\"><title>" +
                   std::to_string(count) + " components</title></rect>\n";
        }
    } else {
        const bool labelled = side.marks.size() <= PREVIEW_LABELS_MAX;
        for (const preview_mark &mark : side.marks) {
            const double px = at.page_x(mark.x), py = at.page_y(mark.y);
            std::string title = xml_text(mark.ref) + " X " + whole(mark.x) + " Y " + whole(mark.y) + ", line " +
                                std::to_string(mark.line_no);
            if (mark.kind == mark_kind::left_out)
                title += ", left out for its reference";
            if (!mark.note.empty())
                title += ": " + xml_text(mark.note);
            svg += "<circle class=\"" + std::string(KIND_CLASS[static_cast<int>(mark.kind)]) + "\" cx=\"" +
                   number(px) + "\" cy=\"" + number(py) + "\" r=\"4\"><title>" + title + "</title></circle>";
            if (labelled)
                svg += "<text class=\"ref\" x=\"" + number(px + 6) + "\" y=\"" + number(py - 6) + "\">" +
                       xml_text(mark.ref) + "</text>";
            svg += "\n";
        }
    }

    // The extent, a scale bar in the file's units and the caption.
    const double below = PANEL_TOP + PANEL_SIZE + 36;
    svg += "<line class=\"scale\" x1=\"" + number(left) + "\" y1=\"" + number(below) + "\" x2=\"" +
           number(left + step * at.scale) + "\" y2=\"" + number(below) + "\"/>";
    svg += "<text class=\"note\" x=\"" + number(left + step * at.scale + 6) + "\" y=\"" + number(below + 4) + "\">" +
           whole(step) + " units of the file; X " + whole(e.x_min) + " to " + whole(e.x_max) + ", Y " +
           whole(e.y_min) + " to " + whole(e.y_max) + "</text>\n";
    std::string caption = std::to_string(side.placed) + " placed, " + std::to_string(side.left_out) +
                          " left out, " + std::to_string(side.warnings) + (side.warnings == 1 ? " warning" : " warnings");
    if (!side.opened)
        caption += "; no section of this side was converted";
    svg += "<text class=\"caption\" x=\"" + number(left) + "\" y=\"" + number(below + 24) + "\">" + caption +
           "</text>\n";
    if (side.as_grid)
        svg += "<text class=\"caption\" x=\"" + number(left) + "\" y=\"" + number(below + 42) + "\">More than " +
               std::to_string(PREVIEW_MARKS_MAX) + " marks: drawn as cells shaded by how many components they hold" +
               "</text>\n";
    svg += "</g>\n";
}

// The value of a number the script writes, as the floating-point value it
// is there.
double script_value(const script_number &number)
{
    double value = 0;
    for (char digit : number.digits)
        value = value * 10 + (digit - '0');
    return number.negative ? -value : value;
}

// A mark for a record placed, placed with the warnings in note, or left
// out.
void add_mark(preview_side &s, mark_kind kind, double x, double y, std::string_view ref, unsigned long line_no,
              std::string_view note)
{
    if (kind == mark_kind::left_out)
        ++s.left_out;
    else
        ++s.placed;
    s.warnings += kind == mark_kind::warned;
    if (!s.as_grid && s.marks.size() == PREVIEW_MARKS_MAX) {
        for (const preview_mark &mark : s.marks)
            count_in_grid(s.grid, mark.x, mark.y);
        s.marks.clear();
        s.marks.shrink_to_fit();
        s.as_grid = true;
    }
    if (s.as_grid)
        count_in_grid(s.grid, x, y);
    else
        s.marks.push_back({x, y, line_no, kind, std::string(ref.substr(0, REF_MAX)),
                           std::string(note.substr(0, NOTE_MAX))});
}

}  // namespace

void preview::section_opened(const section_start &event)
{
    sides[event.side].opened = true;
}

void preview::record_placed(const placed_record &event)
{
    add_mark(sides[event.side], event.warnings.empty() ? mark_kind::placed : mark_kind::warned,
             script_value(event.x), script_value(event.y), event.reference, event.line_no, event.warnings);
}

void preview::record_left_out(const left_out_record &event)
{
    if (event.has_place)
        add_mark(sides[event.side], mark_kind::left_out, script_value(event.x), script_value(event.y),
                 event.reference, event.line_no, {});
    else
        ++sides[event.side].left_out;
}

void preview::record_gave_no_line(const lineless_record &event)
{
    ++sides[event.side].warnings;
}

std::string preview_svg(const preview &picture, std::string_view file_name)
{
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + whole(PAGE_WIDTH) + "\" height=\"" +
        whole(PAGE_HEIGHT) + "\" viewBox=\"0 0 " + whole(PAGE_WIDTH) + " " + whole(PAGE_HEIGHT) +
        "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        "<style>\n"
        ".frame { fill: #fcfcfc; stroke: #888; }\n"
        ".grid { stroke: #e2e2e2; }\n"
        ".axis { stroke: #555; stroke-dasharray: 4 3; }\n"
        ".tick, .ref, .note { fill: #555; font-size: 10px; }\n"
        ".heading, .title { font-weight: bold; }\n"
        ".placed { fill: #1f5fbf; }\n"
        ".warned { fill: #e07000; stroke: #803000; }\n"
        ".left-out { fill: none; stroke: #777; }\n"
        ".cell { fill: #1f5fbf; }\n"
        ".scale { stroke: #000; stroke-width: 2; }\n"
        "</style>\n"
        "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
        "<text class=\"title\" x=\"50\" y=\"40\" font-size=\"16\">zirk: what the script places for " +
        xml_text(file_name) + "</text>\n";
    for (side_kind side : {SIDE_TOP, SIDE_BOTTOM})
        draw_side(svg, picture.sides[side], side);
    return svg + "</svg>\n";
}

std::string xml_text(std::string_view bytes)
{
    static const std::string replacement = "\xef\xbf\xbd";
    std::string text;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            switch (b) {
            case '&': text += "&amp;"; break;
            case '<': text += "&lt;"; break;
            case '>': text += "&gt;"; break;
            case '"': text += "&quot;"; break;
            case '\'': text += "&apos;"; break;
            default: text += b < 0x20 || b == 0x7f ? replacement : std::string(1, static_cast<char>(b));
            }
            ++i;
            continue;
        }
        // A UTF-8 sequence: its length from the first byte, then that many
        // continuation bytes and a code point that is shortest, no
        // surrogate and no more than U+10FFFF, nor U+FFFE or U+FFFF.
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
        if (valid) {
            text.append(bytes.substr(i, length));
            i += length;
        } else {
            text += replacement;
            ++i;
        }
    }
    return text;
}
