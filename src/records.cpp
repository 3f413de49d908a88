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
    record r{.kind = record_kind::placed};
    auto x_found = [&](bool x_negative, const char *script_text) {
        r.x_negative = x_negative;
        r.script_text = script_text;
    };
    const std::string_view text = line.text;
    usual_script script;
    if (look_at_record(text.data(), text.size(), line.spaces, line.digits, x_found, script) != first_look::usual)
        return read_other_record(line);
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
