// The two file formats zirk knows: what it reads from a placement file and
// the exact lines it writes to a command script. Every text, marker and
// limit of either format lives here and nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "byte_scan.h"

// Placement file (input).

// One read takes at most this many characters, the line feed included;
// a longer line is handed on in pieces of this size.
inline constexpr std::size_t MAX_LINE_CHARS = 126;
// The line buffer holds one piece and a terminating NUL, with room to spare.
inline constexpr std::size_t LINE_BUF_CHARS = 128;
// The documented width of a record field. Longer fields are read whole.
inline constexpr std::size_t FIELD_MAX_CHARS = 15;

inline constexpr char CTRL_Z = 0x1a;  // ends the input; nothing after it is read

inline constexpr std::string_view MARK_TOP = "$SMD-TOP";
inline constexpr std::string_view MARK_BOTTOM = "$SMD-BOTTOM";
inline constexpr std::string_view MARK_END = "$END";
inline constexpr char SECTION_END = '$';      // first character of any line that ends a section
inline constexpr char STARRED = '*';          // anywhere in a section line: the line is ignored
inline constexpr char LEFT_OUT_REF = 'U';     // references beginning with it are not placed
inline constexpr char FIELD_SEPARATOR = ' ';

// The classes of placement file bytes that the reader marks, one bitmap a
// class, bit i for byte i of a 64-byte chunk. A control character (below
// 0x20: the line feed, the carriage return, NUL, Ctrl-Z, the tab ...) is
// where a line may end or leave the common path; spaces separate fields;
// a star makes a section line one that is ignored; digits make numbers.
inline namespace ZIRK_VECTOR_ISA {

inline chunk_mask control_bytes(const chunk_bytes &bytes)
{
    return bytes_in_range(bytes, 0x00, 0x1f);
}

inline chunk_mask space_bytes(const chunk_bytes &bytes)
{
    return bytes_equal(bytes, FIELD_SEPARATOR);
}

inline chunk_mask star_bytes(const chunk_bytes &bytes)
{
    return bytes_equal(bytes, STARRED);
}

inline chunk_mask digit_bytes(const chunk_bytes &bytes)
{
    return bytes_in_range(bytes, '0', '9');
}

}  // inline namespace ZIRK_VECTOR_ISA

// Whether byte c separates the fields of a record: the bytes space_bytes marks.
constexpr bool separates_fields(char c)
{
    return c == FIELD_SEPARATOR;
}

// Whether a section line is ignored, from the bitmap of the bytes star_bytes marks in it.
inline bool is_ignored_line(std::uint64_t stars)
{
    return stars != 0;
}

enum side_kind { SIDE_TOP = 0, SIDE_BOTTOM = 1 };

// Command script (output). Every line ends in CR LF, the last one too.

#define ZIRK_CRLF "\r\n"
inline constexpr std::string_view SCRIPT_LINE_END = ZIRK_CRLF;

inline constexpr std::string_view SCRIPT_HEADER =
    "LOGFILE " ZIRK_CRLF
    "Command GRID 0  " ZIRK_CRLF
    "Text 1 1 " ZIRK_CRLF;

inline constexpr std::string_view SCRIPT_FOOTER =
    "Command GRID 0  " ZIRK_CRLF
    "Text 25 25 " ZIRK_CRLF;

// The first five lines of a side's preamble, written when the marker is seen.
// Indexed by side_kind.
inline constexpr std::string_view SIDE_PREAMBLE[] = {
    // SIDE_TOP
    "%SMD-TOP " ZIRK_CRLF
    "Command MASK" ZIRK_CRLF
    "Opcode 81 1 " ZIRK_CRLF
    "Opcode 82 0 " ZIRK_CRLF
    "Opcode 183 0 " ZIRK_CRLF,
    // SIDE_BOTTOM
    "%SMD-BOTTOM " ZIRK_CRLF
    "Command MASK" ZIRK_CRLF
    "Opcode 81 0 " ZIRK_CRLF
    "Opcode 82 1 " ZIRK_CRLF
    "Opcode 183 0 " ZIRK_CRLF,
};

// The last two preamble lines, written as each section's records begin.
inline constexpr std::string_view SECTION_START =
    "Command ZIRK " ZIRK_CRLF
    "Command COMP " ZIRK_CRLF;

#undef ZIRK_CRLF

// A record line is RECORD_PREFIX, X, a space, Y, a space and the line end.
inline constexpr std::string_view RECORD_PREFIX = "B1 ";
// "-2147483648" is the longest number text a record line can hold.
inline constexpr std::size_t NUMBER_TEXT_MAX = 11;
inline constexpr std::size_t RECORD_LINE_MAX =
    RECORD_PREFIX.size() + NUMBER_TEXT_MAX + 1 + NUMBER_TEXT_MAX + 1 + SCRIPT_LINE_END.size();
