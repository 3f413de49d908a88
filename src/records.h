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

// Whether a line reads, to its author's eye, as a part's record: a
// reference that begins with no "$" and no LEFT_OUT_REF, then two numbers
// (a sign or none, digits, maybe a point and more digits), before and
// between them any bytes that show as white space or as nothing (spaces,
// tabs, VT, FF, NUL, no-break and zero-width spaces, byte order marks),
// and no "*" on the line. A lone carriage return or a Ctrl-Z begins a line
// of its own to the eye, as an editor shows it, and is looked at alone. Fed the bytes of one line
// in turn, its pieces one after another; it is a record once any of its
// parts so far is.
class record_look {
public:
    void feed(std::string_view bytes);
    // A lone carriage return: what follows is a line of its own.
    void break_line();
    bool is_record() const { return record_ || part_is_record(); }

private:
    enum class at : unsigned char { lead, reference, gap_x, x, gap_y, y, rest, none };
    enum class byte_kind : unsigned char { blank, star, other };
    void take(char c);
    void step(byte_kind kind, char c);
    bool part_is_record() const { return (at_ == at::rest || (at_ == at::y && number_ok_)) && !star_; }

    at at_ = at::lead;
    bool number_ok_ = false;   // the number so far is one
    bool point_ = false;       // the number so far has its point
    bool record_ = false;      // a part of the line before the one looked at is a record
    bool star_ = false;        // the part looked at holds a "*"
    bool after_ascii_ = true;  // the byte before is ASCII, or the line begins
    char pending_[3] = {};     // the bytes of a character that may show as nothing, so far
    unsigned char pending_size_ = 0;
    unsigned long line_ = 0;   // the line looked at

    friend void look_at_piece(record_look &, const placement_line &, const unsigned char *, std::size_t);
};

// The look at one more piece: its text and what a NUL cut off, a lone
// carriage return's places breaking its lines as lone_crs gives them
// (count of them, in order). A piece that continues no line, or another
// line than the one looked at, begins the look anew.
void look_at_piece(record_look &look, const placement_line &line, const unsigned char *lone_crs, std::size_t count);
