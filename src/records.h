// A record line read into what it gives: the pass's read, from the line's
// bitmaps where it can, and the same read byte by byte, which is the
// reference the other must agree with.
#pragma once

#include <cstddef>
#include <string_view>

#include "coordinates.h"
#include "line_reader.h"

enum class record_kind { placed, left_out, too_few_fields, blank };

struct record {
    record_kind kind;
    std::string_view reference = {};  // the first field; empty for a blank record

    // The usual record's script text stands in its line: X's digits, a
    // space, Y's sign and digits. Then script_text points at X's first
    // digit and holds script_text_size bytes, Y's sign or first digit is
    // script_y bytes into it, X's sign is x_negative, and x and y are read.
    const char *script_text = nullptr;
    std::size_t script_text_size = 0, script_y = 0;
    bool x_negative = false;

    // X and Y read from their fields, for a record placed and for one left
    // out that has three fields; Y's field is empty when it was the line
    // feed.
    bool coordinates_read = false;
    coordinate x = {}, y = {};
    std::string_view x_field = {}, y_field = {};
};

// A record line read as the pass reads it.
record read_record(const placement_line &line);

// The same read byte by byte.
record read_record_bytewise(const placement_line &line);

// Whether a line would give a script line in a section: it begins with no
// "$", holds no "*", and is a record of three fields not left out. Read
// byte by byte, for the lines the rules pass over.
bool gives_script_line(const placement_line &line);

// Whether a line ignored for its "*" would otherwise be a record placed,
// with numbers for X and Y.
bool would_be_record(const placement_line &line);
