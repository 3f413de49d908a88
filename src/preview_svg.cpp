// The picture drawn as SVG text that is the same in every locale: a panel
// for each side, its grid, ticks and origin, its parts as marks with ids,
// tooltips and labels, the parts outside the window as arrows at its
// edge, or as cells shaded by density with the far parts outside the
// window as arrows and the parts apart from the cells as marks, its
// captions and list of warned parts, the legend, and the style sheet,
// with hit areas round the dots, colours for a dark scheme and a page for
// printing.
#include "preview.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "preview_layout.h"
#include "preview_xml.h"
#include "warning_texts.h"

namespace {

// About how wide a character of a note is, at 10 page units a letter.
constexpr double NOTE_CHAR = 5.4;
// A stack's tooltip names its parts up to this many bytes, then says how
// many more there are.
constexpr std::size_t STACK_TITLE_MAX = 4096;
// A side's captions list this many of its warned parts at most.
constexpr std::size_t WARNED_LISTED = 12;

const char *const KIND_CLASS[] = {"placed", "warned", "left-out"};

// The sign before a count of parts at one place.
constexpr std::string_view TIMES = "\xc3\x97";

// A reference as a mark's tooltip and id show it, as XML text: its
// shown bytes, and where it is cut "…~" and the hash of the whole, so that
// it is its reference's own. A link to the picture finds a mark with "#"
// and its id, percent-encoded where it is no valid fragment ("#C%262"
// for "C&2").
std::string shown_ref(const preview_mark &mark)
{
    std::string text = shown_bytes({mark.ref, mark.ref_size});
    if (mark.ref_cut) {
        text.append(ELLIPSIS).append("~");
        for (int shift = 60; shift >= 0; shift -= 4)
            text += "0123456789abcdef"[mark.ref_hash >> shift & 15];
    }
    return xml_text(text);
}

std::string id_of(const preview_mark &mark)
{
    return shown_ref(mark);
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
    const origin_note origin(at);
    if (origin.x_in)
        put_svg_line(svg, "axis", at.page_x(0), top, at.page_x(0), bottom);
    if (origin.y_in)
        put_svg_line(svg, "axis", left, at.page_y(0), right, at.page_y(0));
    if (!origin.x_in || !origin.y_in) {
        // The marker: at the edge nearest the origin, an arrow towards it.
        const double ux = origin.to[0], uy = origin.to[1], tip_x = origin.tip[0], tip_y = origin.tip[1];
        const double back_x = tip_x - ux * 14, back_y = tip_y - uy * 14;
        svg.append("<path class=\"origin-marker\" d=\"M").append(svg_number(tip_x)).append(" ").append(svg_number(tip_y))
            .append(" L").append(svg_number(back_x - uy * 5)).append(" ").append(svg_number(back_y + ux * 5))
            .append(" L").append(svg_number(back_x + uy * 5)).append(" ").append(svg_number(back_y - ux * 5))
            .append(" Z\"/>");
    }
    const std::string anchor = origin.anchor[0] == 's' ? "" : std::string(" text-anchor=\"") + origin.anchor + "\"";
    put_svg_text(svg, "origin", origin.x, origin.y, origin.text, anchor);
    svg += "\n";
}

// The cells of a side in the grid form, cell units of the file wide (the
// larger of the two sides' cells, so that both panels' cells are the same
// size and their shades compare), shaded by the square root of its count,
// so that one hot spot does not wash out the rest, and outlined where it
// holds a warned record, ringed where it holds a stack (as far as the
// model knows them). Each edge is rounded once and shared by the
// cells either side of it, so that no seam shows and no cell overlaps
// another; cells are cut to the panel.
struct cell_counts {
    unsigned long stacked = 0;   // cells ringed
    std::uint64_t outside = 0;  // parts in cells outside the window
};

// The page places of the edges between the cells drawn, cell units of
// the file wide, rounded once and cut to the panel.
struct cell_edges {
    const density_grid &grid;
    const panel_scale &at;
    double cell;

    static double rounded(double v) { return std::round(v * 10) / 10; }
    double x(std::size_t k) const
    {
        return rounded(std::clamp(at.page_x(grid.x0 + static_cast<double>(k) * cell), at.left, at.right));
    }
    double y(std::size_t k) const
    {
        return rounded(std::clamp(at.page_y(grid.y0 + static_cast<double>(k) * cell), PANEL_TOP, at.bottom));
    }
    // Whether the cell drawn holding the place is outside the window.
    bool outside(double px, double py) const
    {
        const auto merge = static_cast<std::size_t>(std::round(cell / grid.cell));
        const auto cells = static_cast<double>(std::max<std::size_t>(PREVIEW_CELLS / merge, 1));
        const auto column = static_cast<std::size_t>(std::clamp(std::floor((px - grid.x0) / cell), 0.0, cells - 1));
        const auto row = static_cast<std::size_t>(std::clamp(std::floor((py - grid.y0) / cell), 0.0, cells - 1));
        return x(column + 1) <= x(column) || y(row) <= y(row + 1);
    }
};

cell_counts draw_cells(std::string &svg, const preview_side &side, const panel_scale &at, double cell)
{
    const density_grid &grid = side.grid;
    const part_extent e{true, grid.x_min, grid.x_max, grid.y_min, grid.y_max};  // of the parts in the cells
    const auto merge = static_cast<std::size_t>(std::round(cell / grid.cell));  // a power of two
    const std::size_t cells = std::max<std::size_t>(PREVIEW_CELLS / merge, 1);
    std::vector<density_grid::counts_of_kinds> counts(cells * cells);
    std::vector<bool> stacked(cells * cells);
    for (std::size_t i = 0; i < grid.counts.size(); ++i) {
        const std::size_t to = (i / PREVIEW_CELLS / merge) * cells + i % PREVIEW_CELLS / merge;
        for (std::size_t k = 0; k < MARK_KINDS; ++k)
            counts[to].of[k] += grid.counts[i].of[k];
        if (grid.stacked[i])
            stacked[to] = true;
    }
    std::string stacks;  // drawn over the cells
    cell_counts drawn;
    // A cell's density: its parts over the part of it inside the box of
    // the parts counted, each part taken to hold a square of the parts'
    // mean spacing from its place up, as a cell holds the places from its
    // lower edge up (and at least an eighth of the cell each way), so that
    // a cell at the board's edge is as dark as one inside holding as many
    // parts a unit of area.
    std::uint64_t parts = 0;
    for (const auto &c : counts)
        parts += c.of[0] + c.of[1] + c.of[2];
    const double spacing =
        std::sqrt(std::max((grid.x_max - grid.x_min) * (grid.y_max - grid.y_min), 1.0) / static_cast<double>(std::max<std::uint64_t>(parts, 1)));
    auto density = [&](std::size_t i) {
        const auto &c = counts[i];
        const double x = grid.x0 + static_cast<double>(i % cells) * cell, y = grid.y0 + static_cast<double>(i / cells) * cell;
        const double width = std::min(x + cell, grid.x_max + spacing) - std::max(x, grid.x_min);
        const double height = std::min(y + cell, grid.y_max + spacing) - std::max(y, grid.y_min);
        return static_cast<double>(c.of[0] + c.of[1] + c.of[2]) / std::max(width, cell / 8) / std::max(height, cell / 8);
    };
    double most = 0;
    for (std::size_t i = 0; i < counts.size(); ++i)
        most = std::max(most, density(i));
    const cell_edges edges{grid, at, cell};
    auto edge_x = [&](std::size_t k) { return edges.x(k); };
    auto edge_y = [&](std::size_t k) { return edges.y(k); };
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const auto &c = counts[i];
        const std::uint64_t count = c.of[0] + c.of[1] + c.of[2];
        const std::size_t column = i % cells, row = i / cells;
        const double left = edge_x(column), right = edge_x(column + 1), top = edge_y(row + 1), bottom = edge_y(row);
        if (count == 0)
            continue;
        if (right <= left || bottom <= top) {
            drawn.outside += count;
            continue;
        }
        const double x = grid.x0 + static_cast<double>(column) * cell, y = grid.y0 + static_cast<double>(row) * cell;
        const double shade = 0.12 + 0.88 * std::sqrt(density(i) / most);
        svg.append("<rect class=\"cell").append(c.of[1] != 0 ? " warned-cell" : "").append("\" x=\"")
            .append(svg_number(left)).append("\" y=\"").append(svg_number(top)).append("\" width=\"")
            .append(svg_number(right - left)).append("\" height=\"").append(svg_number(bottom - top))
            .append("\" fill-opacity=\"").append(svg_number(shade, 2)).append("\"><title>X ")
            .append(whole_number(std::max(x, e.x_min))).append(" to ").append(whole_number(std::min(x + cell, e.x_max)))
            .append(", Y ").append(whole_number(std::max(y, e.y_min))).append(" to ")
            .append(whole_number(std::min(y + cell, e.y_max))).append(": ")
            .append(std::to_string(c.of[0] + c.of[1])).append(" placed, ").append(std::to_string(c.of[1]))
            .append(" warned, ").append(std::to_string(c.of[2])).append(" left out</title></rect>\n");
        if (stacked[i]) {
            ++drawn.stacked;
            put_svg_circle(stacks, "ring stack-cell", (left + right) / 2, (top + bottom) / 2,
                           std::max((right - left) / 2, STACK_RING / 2));
        }
    }
    svg += stacks;
    return drawn;
}

// The parts a side drawn as cells draws as marks, each once: the far
// parts it keeps that are outside the panel, in the cells outside the
// window or apart from the grid, drawn as arrows, as the marks form draws
// its parts outside the window; and the parts apart from the grid that
// are inside the window.
std::vector<preview_mark> far_outside(const preview_side &side, const panel_scale &at, double cell)
{
    std::vector<preview_mark> outside;
    if (!side.as_grid)
        return outside;
    const cell_edges edges{side.grid, at, cell};
    auto kept = [&](const preview_mark &mark) {
        return std::any_of(outside.begin(), outside.end(), [&](const preview_mark &m) {
            return m.line_no == mark.line_no && m.x == mark.x && m.y == mark.y;
        });
    };
    auto off_panel = [&](const preview_mark &mark) {
        const double px = at.page_x(mark.x), py = at.page_y(mark.y);
        return px < at.left || px > at.right || py < PANEL_TOP || py > at.bottom;
    };
    for (const preview_mark &mark : side.apart)
        if (!off_panel(mark))
            outside.push_back(mark);
    for (const std::vector<preview_mark> &far : side.far)
        for (const preview_mark &mark : far) {
            const bool apart = std::any_of(side.apart.begin(), side.apart.end(), [&](const preview_mark &m) {
                return m.line_no == mark.line_no && m.x == mark.x && m.y == mark.y;
            });
            if (off_panel(mark) && !kept(mark) && (apart || edges.outside(mark.x, mark.y)))
                outside.push_back(mark);
        }
    return outside;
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
    unsigned long near = 0;    // groups of places too near one another to be pointed at apart
};

// A mark of a reference that more than one mark has: where it is drawn,
// so that one group with the reference's id rings all of them.
struct copy_place {
    std::string id;
    double x, y;
};

// A label: drawn, or drawn only on hovering over its mark and when its
// mark is the target.
void put_label(std::string &svg, const char *cls, double x, double y, double size, std::string_view raw,
               bool shown, const char *anchor = "middle")
{
    std::string extra = " font-size=\"" + svg_number(size, 2) + "\"";
    // The anchor as a class too: the style sheet's middle for labels
    // outweighs the attribute.
    std::string classes = cls;
    if (anchor[0] != 'm') {
        extra.append(" text-anchor=\"").append(anchor).append("\"");
        classes.append(anchor[0] == 's' ? " at-start" : " at-end");
    }
    put_svg_text(svg, (shown ? classes : classes + " hid").c_str(), x, y, xml_text(raw), extra);
}

// A part's dot, and for a hollow one the circle it is pointed at by.
void put_dot(std::string &svg, const preview_mark &mark, double x, double y, double r)
{
    put_svg_circle(svg, nullptr, x, y, r);
    if (mark.kind == mark_kind::left_out)
        put_svg_circle(svg, "hit", x, y, r);
}

// An arrow at the panel's edge towards a place outside the window, with
// its text.
void put_outlier(std::string &svg, const mark_place &p)
{
    const double ux = p.to[0], uy = p.to[1], back_x = p.tip[0] - ux * 12, back_y = p.tip[1] - uy * 12;
    svg.append("<path class=\"outlier-arrow\" d=\"M").append(svg_number(p.tip[0])).append(" ").append(svg_number(p.tip[1]))
        .append(" L").append(svg_number(back_x - uy * 5)).append(" ").append(svg_number(back_y + ux * 5))
        .append(" L").append(svg_number(back_x + uy * 5)).append(" ").append(svg_number(back_y - ux * 5))
        .append(" Z\"/>");
    put_label(svg, "outlier", p.label_x, p.label_y, p.label_size, p.label, p.label_shown, p.anchor);
}

// Each place of a side as a mark, with its ids, tooltip, label and, for
// a stack, its ring and count; a warned part's ring; the places outside
// the window as arrows. The warned places come last, so that nothing is
// drawn over their rings.
side_counts draw_marks(std::string &svg, const preview_side &side, side_kind which, const side_places &laid,
                       const std::vector<bool> &repeated, std::vector<copy_place> &copies)
{
    side_counts counts;
    const std::vector<std::uint32_t> &order = laid.order;
    auto kind_of = [&](std::size_t k) { return KIND_CLASS[static_cast<int>(side.marks[order[k]].kind)]; };
    // The group of the mark at k in order, with its id unless its
    // reference is repeated: then its place is noted for the copies' group.
    auto open_part = [&](std::size_t k, const mark_place &p) {
        const std::uint32_t i = order[k];
        svg += "<g";
        if (repeated[i])
            copies.push_back({id_of(side.marks[i]), p.outside ? p.tip[0] : p.at[0], p.outside ? p.tip[1] : p.at[1]});
        else
            svg.append(" id=\"").append(id_of(side.marks[i])).append("\"");
        svg.append(" class=\"part ").append(kind_of(k)).append("\">");
    };
    // The tooltips of the parts at from to to in order, one after the
    // other, up to STACK_TITLE_MAX bytes, and how many more there are.
    auto list_parts = [&](std::size_t from, std::size_t to) {
        const std::size_t title_start = svg.size();
        std::size_t k = from;
        for (; k < to; ++k) {
            const std::string title = part_title(side, side.marks[order[k]], which);
            if (svg.size() - title_start + title.size() > STACK_TITLE_MAX)
                break;
            svg.append(k == from ? "" : "; ").append(title);
        }
        if (k < to)
            svg.append("; and ").append(std::to_string(to - k)).append(" more, this list cut at ")
                .append(std::to_string(STACK_TITLE_MAX / 1024)).append(" kB: the script has every one");
    };
    // A place: its one part, with its tooltip unless a group of places
    // near one another gives it, or a stack.
    auto draw_place = [&](const mark_place &p, bool titled) {
        const double px = p.at[0], py = p.at[1];
        const preview_mark &first = side.marks[order[p.first]];
        if (p.count == 1) {
            open_part(p.first, p);
            if (titled)
                svg.append("<title>").append(part_title(side, first, which)).append("</title>");
            put_dot(svg, first, px, py, p.dot);
            if (p.outside) {
                put_outlier(svg, p);
            } else {
                if (p.warned)
                    put_svg_circle(svg, "warn-ring", px, py, WARN_RING);
                put_label(svg, "label", p.label_x, p.label_y, p.label_size, p.label, p.label_shown, p.anchor);
            }
            svg += "</g>\n";
            return;
        }
        ++counts.stacks;
        svg.append("<g class=\"stack\"><title>").append(std::to_string(p.count)).append(" parts at one place: ");
        list_parts(p.first, p.first + p.count);
        svg += "</title>";
        if (p.outside) {
            put_outlier(svg, p);
        } else {
            put_svg_circle(svg, "ring", px, py, p.ring);
            if (p.warned)
                put_svg_circle(svg, "warn-ring", px, py, p.ring + 3);
        }
        for (std::size_t k = p.first; k < p.first + p.count; ++k) {
            open_part(k, p);
            put_dot(svg, side.marks[order[k]], px, py, p.dot);
            svg += "</g>";
        }
        if (!p.outside) {
            put_label(svg, "ref", p.label_x, p.label_y, p.label_size, p.label, p.label_shown, p.anchor);
            put_label(svg, "badge", px, p.badge_y, BADGE_SIZE, std::string(TIMES) + std::to_string(p.count),
                      p.badge_shown);
        }
        svg += "</g>\n";
    };
    // The places alone, the warned ones last, so that nothing is drawn
    // over their rings; then each group of places too near one another to
    // be pointed at apart, as one group whose tooltip names all its parts.
    const std::vector<std::uint32_t> group = near_groups(laid);
    std::vector<std::uint32_t> group_size(laid.places.size()), grouped;
    for (const std::uint32_t g : group)
        ++group_size[g];
    std::vector<bool> in_group(laid.places.size());
    for (std::uint32_t i = 0; i < laid.places.size(); ++i)
        if (group_size[group[i]] > 1)
            grouped.push_back(i), in_group[i] = true;
    for (const bool warned_pass : {false, true})
        for (std::size_t i = 0; i < laid.places.size(); ++i)
            if (laid.places[i].warned == warned_pass && !in_group[i])
                draw_place(laid.places[i], true);
    std::stable_sort(grouped.begin(), grouped.end(), [&](std::uint32_t a, std::uint32_t b) {
        return group[a] != group[b] ? group[a] < group[b] : !laid.places[a].warned && laid.places[b].warned;
    });
    for (std::size_t g = 0; g < grouped.size();) {
        std::size_t end = g;
        std::size_t parts = 0;
        while (end < grouped.size() && group[grouped[end]] == group[grouped[g]])
            parts += laid.places[grouped[end++]].count;
        ++counts.near;
        svg.append("<g class=\"near\"><title>").append(std::to_string(parts)).append(" parts near one another: ");
        const std::size_t title_start = svg.size();
        for (std::size_t k = g; k < end && svg.size() - title_start < STACK_TITLE_MAX; ++k) {
            const mark_place &p = laid.places[grouped[k]];
            svg.append(k == g ? "" : "; ");
            list_parts(p.first, p.first + p.count);
        }
        svg += "</title>\n";
        for (std::size_t k = g; k < end; ++k)
            draw_place(laid.places[grouped[k]], false);
        svg += "</g>\n";
        g = end;
    }
    return counts;
}

// The first of a side's warned parts, each a link to its mark, in as many
// lines below its captions as there are: "warned: R3 line 4, ..." and how
// many more.
void list_warned(std::string &svg, const preview_side &side, const page_layout &page, double left, double y)
{
    constexpr double CHAR = 6.6;  // about how wide a caption's character is
    std::size_t listed = 0, lines = 0;
    double x = left;
    std::string line_texts;
    for (const preview_mark &mark : side.marks) {
        if (mark.kind != mark_kind::warned)
            continue;
        if (listed == WARNED_LISTED)
            break;
        std::string text = (listed == 0 ? "warned: " : "") + shown_ref(mark) + " line " + std::to_string(mark.line_no);
        const double width = CHAR * static_cast<double>(text.size()) + 10;
        if (x + width > left + page.width) {
            if (++lines == WARNED_LINES)
                break;
            x = left, y += CAPTION_LINE;
        }
        svg.append("<a href=\"#").append(id_of(mark)).append("\">");
        put_svg_text(svg, "caption warned-link", x, y, text);
        svg += "</a>";
        x += width;
        ++listed;
    }
    if (listed == 0)
        return;
    const unsigned long more = side.warned - static_cast<unsigned long>(listed);
    if (more != 0) {
        if (x + CHAR * 14 > left + page.width && lines + 1 < WARNED_LINES)
            x = left, y += CAPTION_LINE;
        put_svg_text(svg, "caption", x, y, "and " + std::to_string(more) + " more");
    }
    svg += "\n";
}

// The cells' size in both panels: the larger of the two sides' cells.
double common_cell(const preview &picture)
{
    return std::max(picture.sides[SIDE_TOP].grid.cell, picture.sides[SIDE_BOTTOM].grid.cell);
}

void draw_side(std::string &svg, const preview &picture, side_kind which, const page_layout &page,
               const std::vector<preview_mark> &far, const std::vector<bool> &repeated,
               std::vector<copy_place> &copies)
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
    std::uint64_t outside = 0;       // parts in cells outside the window, and apart from them
    std::uint64_t arrowed = 0;       // of them drawn as arrows
    std::vector<std::string> notes;  // the lines below the panel, after the scale bar's
    if (!side.extent.any) {
        put_svg_text(svg, "empty", left + page.width / 2, PANEL_TOP + page.height / 2, "no components on this side");
        svg += "\n";
    } else {
        draw_grid(svg, page, at);
        // The marks in a view of the panel, which clips what is outside it.
        const std::string box = svg_number(left) + " " + svg_number(PANEL_TOP) + " " + svg_number(page.width) + " " +
                                svg_number(page.height);
        svg.append("<svg class=\"marks\" x=\"").append(svg_number(left)).append("\" y=\"").append(svg_number(PANEL_TOP))
            .append("\" width=\"").append(svg_number(page.width)).append("\" height=\"").append(svg_number(page.height))
            .append("\" viewBox=\"").append(box).append("\">\n");
        if (side.as_grid) {
            const cell_counts cells = draw_cells(svg, side, at, common_cell(picture));
            counts.stacks = cells.stacked;
            outside = cells.outside;
            if (!far.empty()) {
                preview_side arrows;
                arrows.marks = far;
                const side_places laid = lay_out_marks(arrows, at);
                for (const mark_place &p : laid.places)
                    if (p.outside)
                        arrowed += p.count;
                // The parts apart from the grid outside the window are
                // far from the rest too.
                for (const preview_mark &mark : side.apart) {
                    const double px = at.page_x(mark.x), py = at.page_y(mark.y);
                    outside += px < at.left || px > at.right || py < PANEL_TOP || py > at.bottom;
                }
                draw_marks(svg, arrows, which, laid, repeated, copies);
            }
        }
        else
            counts = draw_marks(svg, side, which, page.laid[which], repeated, copies);
        svg += "</svg>\n";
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
    // In the grid form the stacks past the first marks are found through
    // a table of places that forgets, so their count may be short.
    const bool short_count = side.as_grid && side.grid.stacks_approximate;
    if (counts.stacks != 0)
        captions.push_back(side.as_grid ? (short_count ? "at least " : "") +
                                              count_of(counts.stacks, "cell holds", "cells hold") +
                                              " a place of more than one part, ringed"
                                        : count_of(counts.stacks, "place holds", "places hold") + " more than one part");
    if (counts.near != 0)
        captions.push_back(count_of(counts.near, "group", "groups") +
                           " of marks too near one another to point at apart, named together");
    if (outside != 0)
        captions.push_back(std::to_string(outside) + " far from the rest, outside the window" +
                           (arrowed == outside ? ", drawn as arrows"
                            : arrowed == 0     ? ""
                                               : "; the " + std::to_string(arrowed) + " furthest out drawn as arrows"));
    if (!side.opened)
        captions.emplace_back("no section of this side was converted");
    if (side.as_grid) {
        captions.push_back("more than " + std::to_string(PREVIEW_MARKS_MAX) +
                           " marks: drawn as cells, shaded by density");
        captions.emplace_back("a part in a cell is not found by #reference");
    }
    for (const std::string &caption : captions) {
        y += CAPTION_LINE;
        put_svg_text(svg, "caption", left, y, caption);
    }
    svg += "\n";
    list_warned(svg, side, page, left, y + CAPTION_LINE);
    svg += "</g>\n";
}

// The group of each reference that more than one mark has, with its id,
// ringing all of them when it is the target.
void draw_copies(std::string &svg, std::vector<copy_place> &copies)
{
    std::stable_sort(copies.begin(), copies.end(), [](const copy_place &a, const copy_place &b) { return a.id < b.id; });
    for (std::size_t i = 0; i < copies.size();) {
        std::size_t end = i;
        while (end < copies.size() && copies[end].id == copies[i].id)
            ++end;
        svg.append("<g id=\"").append(copies[i].id).append("\" class=\"copies\"><title>").append(copies[i].id)
            .append(": ").append(std::to_string(end - i)).append(" marks</title>");
        for (; i < end; ++i)
            put_svg_circle(svg, nullptr, copies[i].x, copies[i].y, 9);
        svg += "</g>\n";
    }
}

// What the marks and cells mean, below the panels.
void draw_legend(std::string &svg, const preview &picture, const page_layout &page)
{
    double y = page.legend_y, x = page.left[SIDE_TOP];
    svg += "<g class=\"legend\">\n";
    auto item = [&](const char *cls, const char *text) {
        svg.append("<g class=\"key ").append(cls).append("\">");
        put_svg_circle(svg, nullptr, x + 4, y - 4, 3.5);
        if (std::string_view(cls) == "warned")
            put_svg_circle(svg, "warn-ring", x + 4, y - 4, WARN_RING);
        svg += "</g>";
        put_svg_text(svg, "note", x + 12, y, text);
        x += 12 + NOTE_CHAR * static_cast<double>(std::string_view(text).size()) + 18;
    };
    item("placed", "placed");
    item("warned", "placed, with a warning (ringed; in its tooltip)");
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
        put_svg_text(svg, "note", x + 6, y, "cells: more components a unit of area darker (square root)");
        x += 6 + NOTE_CHAR * 56 + 18;
        svg.append("<rect class=\"cell warned-cell\" x=\"").append(svg_number(x)).append("\" y=\"").append(svg_number(y - 9))
            .append("\" width=\"10\" height=\"10\" fill-opacity=\"0.3\"/>");
        put_svg_text(svg, "note", x + 16, y, "a cell with a warned record");
    }
    svg += "\n</g>\n";
}

// Which marks have a reference that another mark has too, on either
// side: their id is their copies' group's. The marks of a side drawn as
// cells are its far parts drawn as arrows.
void find_repeats(const preview &picture, const std::vector<preview_mark> (&far)[2],
                  std::vector<bool> (&repeated)[2])
{
    struct named {
        std::string ref;
        side_kind side;
        std::size_t index;
    };
    std::vector<named> all;
    for (side_kind side : {SIDE_TOP, SIDE_BOTTOM}) {
        const auto &marks = picture.sides[side].as_grid ? far[side] : picture.sides[side].marks;
        repeated[side].assign(marks.size(), false);
        for (std::size_t i = 0; i < marks.size(); ++i)
            all.push_back({id_of(marks[i]), side, i});
    }
    std::sort(all.begin(), all.end(), [](const named &a, const named &b) { return a.ref < b.ref; });
    for (std::size_t i = 1; i < all.size(); ++i)
        if (all[i].ref == all[i - 1].ref)
            repeated[all[i].side][all[i].index] = repeated[all[i - 1].side][all[i - 1].index] = true;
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
    ".ref, .label { fill: #333; text-anchor: middle; }\n"
    ".at-start { text-anchor: start; }\n"
    ".at-end { text-anchor: end; }\n"
    ".hid { display: none; }\n"
    ".part:hover .hid, .part:target .hid, .stack:hover .hid, .near:hover .hid { display: inline; }\n"
    ".warn-ring { fill: none; stroke: #e07000; stroke-width: 2; }\n"
    ".outlier-arrow { fill: #7b1fa2; }\n"
    ".outlier { fill: #222; }\n"
    ".copies circle { fill: none; stroke: none; }\n"
    ".copies:target circle { stroke: #d4007f; stroke-width: 3px; }\n"
    ".warned-link { fill: #a04a00; text-decoration: underline; }\n"
    ".unit-note { fill: #a04a00; font-size: 10px; }\n"
    ".badge { fill: #7b1fa2; font-weight: bold; text-anchor: middle; }\n"
    ".placed circle { fill: #1f5fbf; }\n"
    ".warned circle:not(.warn-ring) { fill: #e07000; }\n"
    ".left-out circle { fill: none; stroke: #777; stroke-width: 0.8; }\n"
    // A dot's hit area reaches 4 px past it, by a stroke that is not
    // drawn; a hollow mark has a circle of its own for it. Rings are not
    // pointed at, so that a neighbour's centre under one is reached.
    ".placed circle:first-of-type, .warned circle:first-of-type, .left-out circle.hit"
    " { stroke: transparent; stroke-width: 8px; }\n"
    ".ring, .warn-ring { pointer-events: none; }\n"
    ".ring { fill: none; stroke: #7b1fa2; stroke-width: 1; }\n"
    ".cell { fill: #1f5fbf; shape-rendering: crispEdges; }\n"
    ".warned-cell { stroke: #e07000; stroke-width: 1; }\n"
    ".scale { stroke: #000; stroke-width: 2; }\n"
    ".part:hover circle, .stack:hover .part circle { stroke: #d4007f; stroke-width: 2px; }\n"
    ".part:hover text, .stack:hover text { fill: #d4007f; font-weight: bold; }\n"
    ".part:target circle { stroke: #d4007f; stroke-width: 3px; r: 8px; fill-opacity: 0.7; }\n"
    ".part:target text { fill: #d4007f; font-weight: bold; }\n"
    "@media screen and (prefers-color-scheme: dark) {\n"
    "  :root { background: #17191d; }\n"
    "  .page { fill: #17191d; }\n"
    "  text, .ref, .label, .outlier { fill: #e4e4e4; }\n"
    "  .warned-link, .unit-note { fill: #ffb066; }\n"
    "  .warn-ring { stroke: #ff9b3d; }\n"
    "  .outlier-arrow { fill: #d59cff; }\n"
    "  .frame { fill: #202328; stroke: #8a8a8a; }\n"
    "  .grid { stroke: #33373d; }\n"
    "  .axis, .scale { stroke: #c8c8c8; }\n"
    "  .tick, .note, .origin { fill: #b4b4b4; }\n"
    "  .origin-marker { fill: #b4b4b4; }\n"
    "  .placed circle, .cell { fill: #5b9cff; }\n"
    "  .warned circle:not(.warn-ring) { fill: #ff9b3d; }\n"
    "  .left-out circle { stroke: #b4b4b4; }\n"
    "  .ring { stroke: #d59cff; }\n"
    "  .badge { fill: #d59cff; }\n"
    "  .warned-cell { stroke: #ff9b3d; }\n"
    "}\n"
    "@media print {\n"
    "  @page { size: landscape; margin: 10mm; }\n"
    "  :root { width: 100%; height: 100%; }\n"
    "}\n"
    "</style>\n";

}  // namespace

std::string preview_svg(const preview &picture, std::string_view file_name)
{
    const page_layout page = lay_out(picture);
    std::vector<preview_mark> far[2];
    for (side_kind side : {SIDE_TOP, SIDE_BOTTOM})
        far[side] = far_outside(picture.sides[side], panel_scale(page, side), common_cell(picture));
    std::vector<bool> repeated[2];
    find_repeats(picture, far, repeated);
    const std::string title = "zirk: what the script places for " + xml_text(file_name);
    std::string svg;
    svg.reserve(64 * 1024 + (picture.sides[0].marks.size() + picture.sides[1].marks.size()) * 512);
    // The page's size in CSS pixels, so that zooming the page enlarges it,
    // and its view box, so that it is drawn whole at any size.
    const std::string width = whole_number(std::ceil(page.page_width)), height = whole_number(std::ceil(page.page_height));
    svg.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"")
        .append(width).append("\" height=\"").append(height).append("\" viewBox=\"0 0 ").append(width).append(" ")
        .append(height).append("\" font-family=\"sans-serif\" font-size=\"12\">\n<title>").append(title)
        .append("</title>\n").append(STYLE);
    svg += "<rect class=\"page\" width=\"100%\" height=\"100%\"/>\n";
    put_svg_text(svg, "title", page.left[SIDE_TOP], 26, title, " font-size=\"16\"");
    const unsigned long top = picture.sides[SIDE_TOP].warnings, bottom = picture.sides[SIDE_BOTTOM].warnings,
                        other = picture.other_warnings + picture.waiting;
    put_svg_text(svg, "note", page.left[SIDE_TOP], 44,
             warnings_count(top + bottom + other) + " in all, as the log counts them: " +
                 std::to_string(top) + " on the top side's records, " + std::to_string(bottom) +
                 " on the bottom side's, " + std::to_string(other) + " on other lines or the file as a whole");
    svg += "\n";
    if (picture.unit_note) {
        // The log's note, in two lines after its first colon.
        const std::string_view note = fraction_note();
        const std::size_t colon = note.find(": ");
        put_svg_text(svg, "unit-note", page.left[SIDE_TOP], 58, "The log notes: " + std::string(note.substr(0, colon + 1)));
        put_svg_text(svg, "unit-note", page.left[SIDE_TOP], 70, std::string(note.substr(colon + 2)));
        svg += "\n";
    }
    std::vector<copy_place> copies;
    for (side_kind side : {SIDE_TOP, SIDE_BOTTOM})
        draw_side(svg, picture, side, page, far[side], repeated[side], copies);
    draw_copies(svg, copies);
    draw_legend(svg, picture, page);
    svg += "</svg>\n";
    return svg;
}
