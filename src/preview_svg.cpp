// The picture drawn as SVG text that is the same in every locale: a panel
// for each side, its grid, ticks and origin, its parts as marks with ids,
// tooltips and labels, or as shaded cells, its captions, the legend, and
// the style sheet, with colours for a dark scheme and a page for printing.
#include "preview.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "hex_escape.h"
#include "preview_layout.h"
#include "preview_xml.h"
#include "warning_texts.h"

namespace {

// About how wide a character of a note is, at 10 page units a letter.
constexpr double NOTE_CHAR = 5.4;
// A stack's tooltip names this many of its parts, then how many more.
constexpr std::size_t STACK_NAMED = 12;

const char *const KIND_CLASS[] = {"placed", "warned", "left-out"};

// A coordinate as the script writes it, "-0" included.
std::string script_coordinate(double value)
{
    return value == 0 && std::signbit(value) ? "-0" : whole_number(value);
}

// The sign before a count of parts at one place.
constexpr std::string_view TIMES = "\xc3\x97";

// A reference as the mark shows it: its kept bytes, "…" when cut.
std::string shown_ref(const preview_mark &mark)
{
    std::string text = xml_text({mark.ref, mark.ref_size});
    if (mark.ref_cut)
        text.append(ELLIPSIS);
    return text;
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
            for (std::size_t k = 0; k < size; ++k)
                append_hex_escape(id, "_", static_cast<unsigned char>(bytes[i + k]));
        }
        i += size;
    }
    if (repeat != 0)
        id.append("__").append(std::to_string(repeat + 1));
    return id;
}

// Text and line elements, each attribute a page place.
void put_svg_text(std::string &svg, const char *cls, double x, double y, std::string_view text,
                  std::string_view extra = {})
{
    svg.append("<text class=\"").append(cls).append("\" x=\"").append(svg_number(x)).append("\" y=\"")
        .append(svg_number(y)).append("\"").append(extra).append(">").append(text).append("</text>");
}

void put_svg_line(std::string &svg, const char *cls, double x1, double y1, double x2, double y2)
{
    svg.append("<line class=\"").append(cls).append("\" x1=\"").append(svg_number(x1)).append("\" y1=\"")
        .append(svg_number(y1)).append("\" x2=\"").append(svg_number(x2)).append("\" y2=\"").append(svg_number(y2))
        .append("\"/>");
}

void put_svg_circle(std::string &svg, const char *cls, double x, double y, double r)
{
    svg.append("<circle");
    if (cls)
        svg.append(" class=\"").append(cls).append("\"");
    svg.append(" cx=\"").append(svg_number(x)).append("\" cy=\"").append(svg_number(y)).append("\" r=\"")
        .append(svg_number(r, 2)).append("\"/>");
}

// The grid lines at multiples of the step, labelled in the file's units,
// and the origin: its axes where it is in the window, else a marker at
// the edge that points to it and says how far it is.
void draw_grid(std::string &svg, const page_layout &page, const panel_scale &at)
{
    const double top = PANEL_TOP, bottom = page.below(), left = at.left, right = at.left + page.width;
    const double x_min = at.x_min, x_max = at.x_min + page.width / page.scale, y_min = page.y0, y_max = page.y1;
    for (double x = std::ceil(x_min / page.step) * page.step; x <= x_max; x += page.step) {
        put_svg_line(svg, "grid", at.page_x(x), top, at.page_x(x), bottom);
        put_svg_text(svg, "tick", at.page_x(x), bottom + 14, page.ticks.text(x), " text-anchor=\"middle\"");
        svg += "\n";
    }
    for (double y = std::ceil(y_min / page.step) * page.step; y <= y_max; y += page.step) {
        put_svg_line(svg, "grid", left, at.page_y(y), right, at.page_y(y));
        put_svg_text(svg, "tick", left - 4, at.page_y(y) + 4, page.ticks.text(y), " text-anchor=\"end\"");
        svg += "\n";
    }
    const bool x_in = x_min <= 0 && 0 <= x_max, y_in = y_min <= 0 && 0 <= y_max;
    if (x_in)
        put_svg_line(svg, "axis", at.page_x(0), top, at.page_x(0), bottom);
    if (y_in)
        put_svg_line(svg, "axis", left, at.page_y(0), right, at.page_y(0));
    if (x_in && y_in) {
        put_svg_text(svg, "origin", at.page_x(0) + 4, at.page_y(0) - 4, "0,0");
        svg += "\n";
        return;
    }
    // The marker: at the edge nearest the origin, an arrow towards it.
    const double ox = std::clamp(0.0, x_min, x_max), oy = std::clamp(0.0, y_min, y_max);
    const double px = at.page_x(ox), py = at.page_y(oy);
    const double dx = ox > 0 ? -1 : ox < 0 ? 1 : 0, dy = oy > 0 ? 1 : oy < 0 ? -1 : 0;  // on the page
    const double len = std::hypot(dx, dy), ux = dx / len, uy = dy / len;
    const double tip_x = px + ux * 2, tip_y = py + uy * 2, back_x = px - ux * 12, back_y = py - uy * 12;
    svg.append("<path class=\"origin-marker\" d=\"M").append(svg_number(tip_x)).append(" ").append(svg_number(tip_y))
        .append(" L").append(svg_number(back_x - uy * 5)).append(" ").append(svg_number(back_y + ux * 5))
        .append(" L").append(svg_number(back_x + uy * 5)).append(" ").append(svg_number(back_y - ux * 5))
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
    put_svg_text(svg, "origin", text_x, text_y, offset, anchor);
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
            .append(svg_number(left)).append("\" y=\"").append(svg_number(top)).append("\" width=\"")
            .append(svg_number(right - left)).append("\" height=\"").append(svg_number(bottom - top))
            .append("\" fill-opacity=\"").append(svg_number(shade, 2)).append("\"><title>X ")
            .append(whole_number(std::max(x, e.x_min))).append(" to ").append(whole_number(std::min(x + grid.cell, e.x_max)))
            .append(", Y ").append(whole_number(std::max(y, e.y_min))).append(" to ")
            .append(whole_number(std::min(y + grid.cell, e.y_max))).append(": ")
            .append(std::to_string(c.of[0] + c.of[1])).append(" placed, ").append(std::to_string(c.of[1]))
            .append(" warned, ").append(std::to_string(c.of[2])).append(" left out</title></rect>\n");
    }
}

// The tooltip of one part: reference, X and Y as the script writes them
// (and on the bottom side the file's own X), line, what became of it.
std::string part_title(const preview_side &side, const preview_mark &mark, side_kind which)
{
    std::string title = shown_ref(mark) + " X " + script_coordinate(mark.x);
    if (which == SIDE_BOTTOM)
        title += " (file " + whole_number(-mark.x) + ")";
    title += " Y " + script_coordinate(mark.y) + ", line " + std::to_string(mark.line_no);
    if (mark.kind == mark_kind::left_out)
        title += ", left out for its reference";
    if (mark.note_size != 0)
        title += ": " + xml_text(std::string_view(side.notes).substr(mark.note_at, mark.note_size));
    else if (mark.kind == mark_kind::warned)
        title += ": warned, as the log tells";
    return title;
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
    const side_places laid = lay_out_marks(side, at);
    const std::vector<std::uint32_t> &order = laid.order;
    for (const mark_place &p : laid.places) {
        const double px = p.at[0], py = p.at[1], r = p.dot, size = p.label_size, gap = p.label_gap;
        const preview_mark &first = side.marks[order[p.first]];
        const std::string label = shown_ref(first), badge = p.count > 1 ? std::string(TIMES) + std::to_string(p.count) : "";
        const std::string font = " font-size=\"" + svg_number(size, 2) + "\"";
        auto kind_of = [&](std::size_t k) { return KIND_CLASS[static_cast<int>(side.marks[order[k]].kind)]; };
        if (p.count == 1) {
            const std::uint32_t i = order[p.first];
            svg.append("<g id=\"").append(id_of(side.marks[i], repeats[i])).append("\" class=\"part ").append(kind_of(p.first))
                .append("\"><title>").append(part_title(side, first, which)).append("</title>");
            put_svg_circle(svg, nullptr, px, py, r);
            svg.append("<text x=\"").append(svg_number(px)).append("\" y=\"").append(svg_number(py - gap)).append("\"")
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
        put_svg_circle(svg, "ring", px, py, p.ring);
        for (std::size_t k = p.first; k < p.first + p.count; ++k) {
            svg.append("<g id=\"").append(id_of(side.marks[order[k]], repeats[order[k]])).append("\" class=\"part ").append(kind_of(k)).append("\">");
            put_svg_circle(svg, nullptr, px, py, r);
            svg += "</g>";
        }
        put_svg_text(svg, "ref", px, py - gap, label, font);
        put_svg_text(svg, "badge", px, py + gap + size * 0.8, badge, font);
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
    put_svg_text(svg, "heading", left, PANEL_TOP - 12,
             which == SIDE_TOP ? "Top side" : "Bottom side, seen from below");
    svg.append("\n<rect class=\"frame\" x=\"").append(svg_number(left)).append("\" y=\"").append(svg_number(PANEL_TOP))
        .append("\" width=\"").append(svg_number(page.width)).append("\" height=\"").append(svg_number(page.height))
        .append("\"/>\n");
    side_counts counts;
    std::vector<std::string> notes;  // the lines below the panel, after the scale bar's
    if (!side.extent.any) {
        put_svg_text(svg, "empty", left + page.width / 2, PANEL_TOP + page.height / 2, "no components on this side");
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
        put_svg_line(svg, "scale", left, below + 36, left + page.step * page.scale, below + 36);
        put_svg_text(svg, "note", left + page.step * page.scale + 6, below + 40,
                 page.ticks.text(page.step) + " units of the file");
        const part_extent &e = side.extent;
        notes.push_back("parts X " + whole_number(e.x_min) + " to " + whole_number(e.x_max) + ", Y " + whole_number(e.y_min) + " to " +
                        whole_number(e.y_max));
    }
    if (which == SIDE_BOTTOM)
        notes.emplace_back("X as the script writes it: the file's X negated");
    double y = below + 40;
    for (const std::string &note : notes) {
        y += 15;
        put_svg_text(svg, "note", left, y, note);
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
        put_svg_text(svg, "caption", left, y, caption);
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
        put_svg_circle(svg, nullptr, x + 4, y - 4, 3.5);
        svg += "</g>";
        put_svg_text(svg, "note", x + 12, y, text);
        x += 12 + NOTE_CHAR * static_cast<double>(std::string_view(text).size()) + 18;
    };
    item("placed", "placed");
    item("warned", "placed, with a warning (in its tooltip)");
    item("left-out", "left out for its reference");
    put_svg_circle(svg, "ring", x + 4, y - 4, 6);
    put_svg_text(svg, "badge", x + 16, y, std::string(TIMES) + "2", " font-size=\"10\"");
    put_svg_text(svg, "note", x + 30, y, "parts at one place");
    x += 30 + NOTE_CHAR * 18 + 18;
    if (picture.sides[SIDE_TOP].as_grid || picture.sides[SIDE_BOTTOM].as_grid) {
        x = page.left[SIDE_TOP], y += 18;
        for (const double shade : {0.12, 0.56, 1.0}) {
            svg.append("<rect class=\"cell\" x=\"").append(svg_number(x)).append("\" y=\"").append(svg_number(y - 9))
                .append("\" width=\"10\" height=\"10\" fill-opacity=\"").append(svg_number(shade, 2)).append("\"/>");
            x += 10;
        }
        put_svg_text(svg, "note", x + 6, y, "cells: more components darker (square root of the count)");
        x += 6 + NOTE_CHAR * 56 + 18;
        svg.append("<rect class=\"cell warned-cell\" x=\"").append(svg_number(x)).append("\" y=\"").append(svg_number(y - 9))
            .append("\" width=\"10\" height=\"10\" fill-opacity=\"0.3\"/>");
        put_svg_text(svg, "note", x + 16, y, "a cell with a warned record");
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
        .append(whole_number(std::ceil(page.page_width))).append(" ").append(whole_number(std::ceil(page.page_height)))
        .append("\" font-family=\"sans-serif\" font-size=\"12\">\n<title>").append(title).append("</title>\n")
        .append(STYLE).append("<defs>");
    for (side_kind side : {SIDE_TOP, SIDE_BOTTOM})
        svg.append("<clipPath id=\"__clip-").append(side == SIDE_TOP ? "top" : "bottom")
            .append("\"><rect x=\"").append(svg_number(page.left[side])).append("\" y=\"").append(svg_number(PANEL_TOP))
            .append("\" width=\"").append(svg_number(page.width)).append("\" height=\"").append(svg_number(page.height))
            .append("\"/></clipPath>");
    svg += "</defs>\n<rect class=\"page\" width=\"100%\" height=\"100%\"/>\n";
    put_svg_text(svg, "title", page.left[SIDE_TOP], 30, title, " font-size=\"16\"");
    const unsigned long top = picture.sides[SIDE_TOP].warnings, bottom = picture.sides[SIDE_BOTTOM].warnings,
                        other = picture.other_warnings + picture.waiting;
    put_svg_text(svg, "note", page.left[SIDE_TOP], 50,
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
