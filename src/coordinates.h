// A coordinate field read once, as the file's rules read it: its value,
// the text the script writes for it, and what the rules made of the field
// that its author may not have meant.
#pragma once

#include <cstddef>
#include <string_view>

#include "formats.h"
#include "script_writer.h"

enum class coordinate_change : unsigned char {
    none,
    no_number,   // no digits after the sign: read as 0
    wraps,       // a number outside the 32-bit range, which wraps into it
    ends_early,  // the number ends before the field does, at no white space
};

struct coordinate {
    number_text text;  // as the script writes it on the top side
    coordinate_value value;
    coordinate_change change;
    bool fraction = false;  // the number goes on with a decimal point or comma and a digit, cut off
};

// The field read as a whole number: white space skipped, an optional sign,
// then the decimal digits up to the first other character, wrapping modulo
// 2^32; white space after the digits (a tab before the next field), or a
// character that shows as one or as nothing (a no-break space), is no
// change, nor is a decimal point followed by zeros only, which is exact;
// a decimal point or comma and a digit after them is otherwise a fraction.
// Its text has "-" for a negative value only, so that negating it for the
// bottom side is flipping that sign, as for a floating-point value: 0
// becomes negative zero, written "-0", and -2147483648 becomes 2147483648.
coordinate read_coordinate(std::string_view field);

// Whether the whole field is a number: a sign or none, digits, and maybe a
// point and more digits.
bool is_number(std::string_view field);

// The same for the usual field, a sign or none and one to seven digits,
// with the text taken from the field itself: its digits without the
// leading zeros. Returns false for any other field. The eight bytes after
// the field's sign must be there to load.
bool read_usual_coordinate(std::string_view field, coordinate &read);
