// The picture's model: the records the pass tells of kept as bounded
// marks, or as counts in cells of a grid fitted to the bulk once a side
// has many, with the side's parts furthest out in each direction and
// those far beyond the grid, and the counts of records
// and warnings each side's captions give.
#include "preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "preview_xml.h"

namespace {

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

// The slot of a place in the table of places seen: 0 and -0 are one
// place, as they are one mark.
std::size_t place_slot(double x, double y)
{
    std::uint64_t x_bits, y_bits;
    const double x0 = x + 0.0, y0 = y + 0.0;
    std::memcpy(&x_bits, &x0, sizeof x_bits);
    std::memcpy(&y_bits, &y0, sizeof y_bits);
    // The high bits of products, which depend on every bit of the
    // coordinates, whole numbers' low ones being zero.
    std::uint64_t mixed = x_bits * 0x9e3779b97f4a7c15u;
    mixed = ((mixed ^ (mixed >> 32)) + y_bits) * 0xc2b2ae3d27d4eb4fu;
    return static_cast<std::size_t>(mixed >> 48) & (PREVIEW_PLACE_SLOTS - 1);
}

// Makes the grid's cells, of cell units (a power of two), round x and y.
void make_grid(density_grid &grid, double x, double y, double cell)
{
    grid.counts.resize(PREVIEW_CELLS * PREVIEW_CELLS);
    grid.stacked.resize(PREVIEW_CELLS * PREVIEW_CELLS);
    grid.places_seen.assign(PREVIEW_PLACE_SLOTS, {std::nan(""), std::nan("")});
    grid.cell = cell;
    grid.x0 = std::floor(x / cell) * cell - PREVIEW_CELLS / 2.0 * cell;
    grid.y0 = std::floor(y / cell) * cell - PREVIEW_CELLS / 2.0 * cell;
    grid.x_min = HUGE_VAL, grid.x_max = -HUGE_VAL;
}

// Whether a place is further beyond the grid than PREVIEW_FAR_SPANS
// times its side.
bool far_beyond(const density_grid &grid, double x, double y)
{
    const double span = grid.cell * PREVIEW_CELLS, reach = PREVIEW_FAR_SPANS * span;
    return x < grid.x0 - reach || x >= grid.x0 + span + reach || y < grid.y0 - reach || y >= grid.y0 + span + reach;
}

// The value at a twentieth of the marks from either end along an axis,
// and their middle.
void middle_of(std::vector<double> values, double &low, double &high)
{
    const std::size_t cut = values.size() / 20;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(cut), values.end());
    low = values[cut];
    std::nth_element(values.begin(), values.end() - 1 - static_cast<std::ptrdiff_t>(cut), values.end());
    high = values[values.size() - 1 - cut];
}

// A side's grid made for its marks when it turns to cells: round the
// middle nine tenths of them, which take up a half to four fifths of it
// across, so that a part far off does not make the cells coarse.
void make_grid_for(density_grid &grid, const std::vector<preview_mark> &marks)
{
    std::vector<double> xs, ys;
    xs.reserve(marks.size()), ys.reserve(marks.size());
    for (const preview_mark &mark : marks)
        xs.push_back(mark.x), ys.push_back(mark.y);
    double x_low, x_high, y_low, y_high;
    middle_of(std::move(xs), x_low, x_high);
    middle_of(std::move(ys), y_low, y_high);
    const double wanted = 1.25 * std::max(x_high - x_low, y_high - y_low) / PREVIEW_CELLS;
    const double cell = wanted <= 1 ? 1 : std::exp2(std::ceil(std::log2(wanted)));
    make_grid(grid, (x_low + x_high) / 2, (y_low + y_high) / 2, cell);
}

// Doubles the cells until the grid takes in x and y, the old grid becoming
// a quarter of the new one, on the side away from the point.
void count_in_grid(density_grid &grid, double x, double y, mark_kind kind)
{
    if (grid.cell == 0)
        make_grid(grid, x, y, 1);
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
        std::vector<bool> stacked(grid.stacked.size());
        for (std::size_t row = 0; row < PREVIEW_CELLS; ++row)
            for (std::size_t column = 0; column < PREVIEW_CELLS; ++column)
                if (grid.stacked[row * PREVIEW_CELLS + column])
                    stacked[(row / 2 + shift_y) * PREVIEW_CELLS + column / 2 + shift_x] = true;
        grid.counts.swap(merged);
        grid.stacked.swap(stacked);
        grid.x0 -= left ? span : 0;
        grid.y0 -= below ? span : 0;
        grid.cell *= 2;
    }
    const std::size_t cell = cell_index(grid, x, y);
    const bool first = grid.x_min > grid.x_max;
    grid.x_min = first ? x : std::min(grid.x_min, x), grid.x_max = first ? x : std::max(grid.x_max, x);
    grid.y_min = first ? y : std::min(grid.y_min, y), grid.y_max = first ? y : std::max(grid.y_max, y);
    ++grid.counts[cell].of[static_cast<std::size_t>(kind)];
    density_grid::place &seen = grid.places_seen[place_slot(x, y)];
    if (seen.x == x && seen.y == y)
        grid.stacked[cell] = true;
    else if (!std::isnan(seen.x))
        grid.stacks_approximate = true;  // a place forgotten
    seen = {x, y};
}

// The cells holding a place of more than one of the marks, found among
// them sorted by place.
void mark_stacks(density_grid &grid, std::vector<preview_mark> &marks)
{
    std::sort(marks.begin(), marks.end(),
              [](const preview_mark &a, const preview_mark &b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    for (std::size_t i = 1; i < marks.size(); ++i)
        if (marks[i].x == marks[i - 1].x && marks[i].y == marks[i - 1].y && inside(grid, marks[i].x, marks[i].y))
            grid.stacked[cell_index(grid, marks[i].x, marks[i].y)] = true;
}

// A record's mark, its reference kept cut to PREVIEW_REF_KEPT bytes,
// without its warnings.
preview_mark make_mark(mark_kind kind, double x, double y, std::string_view ref, unsigned long line_no)
{
    preview_mark mark{x, y, line_no, 0, 0, kind, 0, false, {}, 0};
    const std::size_t ref_size = kept_bytes(ref, PREVIEW_REF_KEPT);
    std::copy_n(ref.data(), ref_size, mark.ref);
    mark.ref_size = static_cast<std::uint8_t>(ref_size);
    mark.ref_cut = ref_size < ref.size();
    if (mark.ref_cut) {
        // FNV-1a, 64 bits: two references that differ past the bytes kept
        // all but surely differ in it.
        std::uint64_t hash = 0xcbf29ce484222325u;
        for (const char c : ref)
            hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
        mark.ref_hash = hash;
    }
    return mark;
}

// How far out a place is in each of the four directions of a side's far
// parts: least X, greatest X, least Y, greatest Y.
double reach(int direction, double x, double y)
{
    return direction == 0 ? -x : direction == 1 ? x : direction == 2 ? -y : y;
}

// Whether a place is further out in some direction than one of the far
// parts kept, or there is room for it.
bool is_far_candidate(const preview_side &s, double x, double y)
{
    for (int d = 0; d < 4; ++d)
        if (s.far[d].size() < PREVIEW_FAR_KEPT || reach(d, x, y) > reach(d, s.far[d].back().x, s.far[d].back().y))
            return true;
    return false;
}

// Keeps the mark among the far parts of each direction it is far in.
void keep_far(preview_side &s, const preview_mark &mark)
{
    for (int d = 0; d < 4; ++d) {
        std::vector<preview_mark> &far = s.far[d];
        const double r = reach(d, mark.x, mark.y);
        if (far.size() == PREVIEW_FAR_KEPT && r <= reach(d, far.back().x, far.back().y))
            continue;
        const auto at = std::find_if(far.begin(), far.end(),
                                     [&](const preview_mark &m) { return r > reach(d, m.x, m.y); });
        far.insert(at, mark)->note_size = 0;  // the side's notes are not kept
        if (far.size() > PREVIEW_FAR_KEPT)
            far.pop_back();
    }
}

// Keeps a part far beyond the grid as a mark apart; once there are
// PREVIEW_APART_KEPT of them, the grid grows to take them all in.
void keep_apart(preview_side &s, const preview_mark &mark)
{
    s.apart.push_back(mark);
    s.apart.back().note_size = 0;  // the side's notes are not kept
    if (s.apart.size() < PREVIEW_APART_KEPT)
        return;
    for (const preview_mark &m : s.apart)
        count_in_grid(s.grid, m.x, m.y, m.kind);
    s.apart.clear();
}

// A mark for a record placed, placed with the warnings in note, or left
// out; past PREVIEW_MARKS_MAX on its side, a count in the grid and, when
// it is far out, a far part.
void add_mark(preview_side &s, mark_kind kind, double x, double y, std::string_view ref, unsigned long line_no,
              std::string_view note)
{
    part_extent &e = s.extent;
    e.x_min = e.any ? std::min(e.x_min, x) : x, e.x_max = e.any ? std::max(e.x_max, x) : x;
    e.y_min = e.any ? std::min(e.y_min, y) : y, e.y_max = e.any ? std::max(e.y_max, y) : y;
    e.any = true;
    if (!s.as_grid && s.marks.size() == PREVIEW_MARKS_MAX) {
        make_grid_for(s.grid, s.marks);
        for (const preview_mark &mark : s.marks) {
            if (far_beyond(s.grid, mark.x, mark.y))
                keep_apart(s, mark);
            else
                count_in_grid(s.grid, mark.x, mark.y, mark.kind);
            if (is_far_candidate(s, mark.x, mark.y))
                keep_far(s, mark);
        }
        mark_stacks(s.grid, s.marks);
        s.marks.clear();
        s.marks.shrink_to_fit();
        s.notes.clear();
        s.notes.shrink_to_fit();
        s.as_grid = true;
    }
    if (s.as_grid) {
        const bool apart = far_beyond(s.grid, x, y);
        if (apart || is_far_candidate(s, x, y)) {
            const preview_mark mark = make_mark(kind, x, y, ref, line_no);
            if (apart)
                keep_apart(s, mark);
            if (is_far_candidate(s, x, y))
                keep_far(s, mark);
        }
        if (!apart)
            count_in_grid(s.grid, x, y, kind);
        return;
    }
    preview_mark mark = make_mark(kind, x, y, ref, line_no);
    bool cut = false;
    if (!note.empty() && s.notes.size() + PREVIEW_NOTE_MAX <= PREVIEW_NOTES_MAX) {
        const std::size_t note_size = xml_kept_bytes(note.substr(0, PREVIEW_NOTE_MAX + 1), PREVIEW_NOTE_MAX, cut);
        mark.note_at = static_cast<std::uint32_t>(s.notes.size());
        mark.note_size = static_cast<std::uint8_t>(note_size);
        s.notes.append(note.substr(0, note_size));
        if (cut || note.size() > PREVIEW_NOTE_MAX + 1) {
            s.notes.append(ELLIPSIS);
            mark.note_size = static_cast<std::uint8_t>(note_size + ELLIPSIS.size());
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


void preview::pass_ended(const pass_end &event)
{
    unit_note = most_coordinates_had_fractions(event);
}
