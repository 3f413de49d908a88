// The reads of a record line: the usual record from the line's bitmaps,
// the fields of any other line shorter than a chunk from its bitmap of
// spaces, and the byte-by-byte split that is the reference for both.
#include "records.h"

#include <algorithm>
#include <cstdint>

#include "byte_scan.h"
#include "classify_chunks.h"
#include "usual_records.h"

namespace {

bool holds_only_space(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), is_white_space);
}

// The first three fields of a record line, split byte by byte over the
// text and the line feed that ended it, which belongs to the last field: a
// record ending in a space has a third field made of its line feed. Gives
// how many there are, each field cut to the text.
std::size_t first_fields(const placement_line &line, std::string_view (&fields)[3])
{
    const std::string_view text = line.text;
    const std::size_t size = text.size(), end = size + line.ends_line;
    auto separator_at = [&](std::size_t i) { return i < size && separates_fields(text[i]); };
    std::size_t i = 0, count = 0;
    for (std::string_view &field : fields) {
        while (i != end && separator_at(i))
            ++i;
        if (i == end)
            break;
        const std::size_t start = i;
        while (i != end && !separator_at(i))
            ++i;
        field = text.substr(start, std::min(i, size) - start);
        ++count;
    }
    return count;
}

// The record of three fields or more, its X and Y read with read.
template <typename Read>
record record_of_fields(std::string_view reference, std::string_view x_field, std::string_view y_field, Read read)
{
    record r{.kind = reference.starts_with(LEFT_OUT_REF) ? record_kind::left_out : record_kind::placed,
             .reference = reference};
    r.coordinates_read = true;
    r.x = read(x_field);
    r.y = read(y_field);
    r.x_field = x_field;
    r.y_field = y_field;
    return r;
}

// A record that is not the usual one: a text shorter than a chunk has
// where its fields stand from its bitmap of spaces, and its usual
// coordinates read a word at a time; anything else is read byte by byte.
record read_other_record(const placement_line &line)
{
    const std::size_t size = line.text.size();
    if (size >= CHUNK_BYTES)
        return read_record_bytewise(line);
    const std::uint64_t in_field = ~line.spaces & ((std::uint64_t{1} << size) - 1);
    std::uint64_t starts = in_field & ~(in_field << 1);
    const std::uint64_t ends = ~in_field & (in_field << 1);  // one past each field

    std::string_view field[3];
    for (std::string_view &f : field) {
        if (starts == 0)  // fewer than three fields in the text
            return read_record_bytewise(line);
        const std::size_t start = lowest_bit(starts);
        starts &= starts - 1;
        f = line.text.substr(start, lowest_bit(ends & (~std::uint64_t{0} << start)) - start);
    }
    return record_of_fields(field[0], field[1], field[2], [](std::string_view f) {
        coordinate read;
        return read_usual_coordinate(f, read) ? read : read_coordinate(f);
    });
}

}  // namespace

record read_record_bytewise(const placement_line &line)
{
    std::string_view fields[3];
    const std::size_t count = first_fields(line, fields);
    if (count == 3)
        return record_of_fields(fields[0], fields[1], fields[2], read_coordinate);
    if (count != 0 && fields[0].starts_with(LEFT_OUT_REF))
        return {.kind = record_kind::left_out, .reference = fields[0]};
    if (holds_only_space(line.text))
        return {.kind = record_kind::blank};
    return {.kind = record_kind::too_few_fields, .reference = fields[0]};
}

record read_record(const placement_line &line)
{
    const std::string_view text = line.text;
    usual_script script;
    if (look_at_record(text.data(), text.size(), line.spaces, line.digits, script) != first_look::usual)
        return read_other_record(line);
    record r{.kind = record_kind::placed};
    r.x_negative = text[script.x - 1] == '-';
    r.script_text = text.data() + script.x;
    // A control byte in the reference (a tab that joins it to X, or one
    // before a reference beginning with LEFT_OUT_REF), or a byte from 0x80
    // on, which may be a no-break space doing the same, is for the other
    // read, whose record the pass warns about.
    r.reference = text.substr(0, lowest_bit(line.spaces));
    if (std::any_of(r.reference.begin(), r.reference.end(),
                    [](char c) { return is_control_byte(c) || static_cast<unsigned char>(c) >= 0x80; }))
        return read_other_record(line);
    r.script_text_size = script.size;
    r.script_y = script.y;
    const char *x = r.script_text - r.x_negative;
    r.x_field = std::string_view(x, static_cast<std::size_t>(r.script_text + script.y - 1 - x));
    r.y_field = std::string_view(r.script_text + script.y, script.size - script.y);
    r.coordinates_read = read_usual_coordinate(r.x_field, r.x) && read_usual_coordinate(r.y_field, r.y);
    return r;
}

bool gives_script_line(const placement_line &line)
{
    return !line.text.starts_with(SECTION_END) && line.text.find(STARRED) == std::string_view::npos &&
           read_record_bytewise(line).kind == record_kind::placed;
}

bool would_be_record(const placement_line &line)
{
    const record r = read_record_bytewise(line);
    return r.kind == record_kind::placed && r.x.change != coordinate_change::no_number &&
           r.y.change != coordinate_change::no_number;
}

namespace {

// The characters from 0x80 on that show as a space or as nothing, and
// begin with such a byte, as invisible_characters.h tells them.
constexpr std::string_view SHOW_AS_NOTHING[] = {"\xc2\xa0", "\xe2\x80\x8b", "\xef\xbb\xbf"};

}  // namespace

void record_look::break_line()
{
    // A character cut by the break shows as no blank.
    for (unsigned char i = 0; i < pending_size_; ++i)
        step(byte_kind::other, pending_[i]);
    pending_size_ = 0;
    record_ = is_record();
    star_ = false;
    at_ = at::lead;
    after_ascii_ = true;
}

void record_look::step(byte_kind kind, char c)
{
    if (kind == byte_kind::star) {
        star_ = true;
        kind = byte_kind::other;
    }
    const bool blank = kind == byte_kind::blank;
    auto number_byte = [&] {
        // A sign, digits, a point and more digits, in that order.
        if (c >= '0' && c <= '9')
            number_ok_ = true;
        else if (c == '.' && number_ok_ && !point_)
            point_ = true;
        else
            at_ = at::none;
    };
    auto begin_number = [&](at next) {
        at_ = next;
        number_ok_ = c >= '0' && c <= '9';
        point_ = false;
        if (!number_ok_ && c != '+' && c != '-')
            at_ = at::none;
    };
    switch (at_) {
    case at::lead:
        if (!blank)
            at_ = c == SECTION_END || c == LEFT_OUT_REF ? at::none : at::reference;
        break;
    case at::reference:
        if (blank)
            at_ = at::gap_x;
        break;
    case at::gap_x:
        if (!blank)
            begin_number(at::x);
        break;
    case at::x:
        if (blank)
            at_ = number_ok_ ? at::gap_y : at::none;
        else
            number_byte();
        break;
    case at::gap_y:
        if (!blank)
            begin_number(at::y);
        break;
    case at::y:
        if (blank)
            at_ = number_ok_ ? at::rest : at::none;
        else
            number_byte();
        break;
    case at::rest:
    case at::none:
        break;
    }
}

void record_look::take(char c)
{
    const auto b = static_cast<unsigned char>(c);
    if (pending_size_ == 0) {
        if (c == CTRL_Z) {  // one after the first, which ended the input
            break_line();
            return;
        }
        if (b < 0x80) {
            const bool blank = c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\0';
            step(blank ? byte_kind::blank : c == STARRED ? byte_kind::star : byte_kind::other, c);
            after_ascii_ = true;
            return;
        }
        if (b == 0xa0 && after_ascii_) {  // Latin-1's no-break space
            step(byte_kind::blank, c);
            after_ascii_ = false;
            return;
        }
    }
    pending_[pending_size_++] = c;
    after_ascii_ = false;
    // The bytes so far: a whole character that shows as nothing, the
    // beginning of one, or bytes of no such character, of which the first
    // is taken as another byte and the rest taken again.
    const std::string_view so_far(pending_, pending_size_);
    bool begins_one = false, is_one = false;
    for (std::string_view character : SHOW_AS_NOTHING) {
        is_one |= so_far == character;
        begins_one |= character.starts_with(so_far);
    }
    if (is_one) {
        step(byte_kind::blank, ' ');
        pending_size_ = 0;
    } else if (!begins_one) {
        char rest[3];
        const std::size_t count = pending_size_ - 1u;
        std::copy(pending_ + 1, pending_ + pending_size_, rest);
        pending_size_ = 0;
        step(byte_kind::other, so_far[0]);
        for (std::size_t i = 0; i < count; ++i)
            take(rest[i]);
    }
}

void record_look::feed(std::string_view bytes)
{
    for (const char c : bytes)
        take(c);
}

void look_at_piece(record_look &look, const placement_line &line, const unsigned char *lone_crs, std::size_t count)
{
    if ((line.flags & LINE_CONTINUES) == 0 || line.number != look.line_)
        look = {};
    look.line_ = line.number;
    // What a NUL cut off stands after it in the same buffer, and the lone
    // carriage returns' places are in the whole piece.
    const std::string_view piece = (line.flags & LINE_NUL) == 0
                                       ? line.text
                                       : std::string_view(line.text.data(), line.text.size() + 1 + line.after_nul.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t cr = std::clamp<std::size_t>(lone_crs[i], at, piece.size());
        look.feed(piece.substr(at, cr - at));
        look.break_line();
        at = cr;
    }
    look.feed(piece.substr(at));
}
