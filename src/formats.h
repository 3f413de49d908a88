// The two file formats zirk knows: what it reads from a placement file and
// the exact lines it writes to a command script. Every text, marker and
// limit of either format lives here and nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Placement file (input).

// One read takes at most this many characters, the line feed included;
// a longer line is handed on in pieces of this size.
inline constexpr std::size_t MAX_LINE_CHARS = 126;

// The byte order marks a placement file may begin with, which are no
// 8-bit text: a UTF-8 one is read as part of the first line.
inline constexpr std::string_view BOM_UTF8 = "\xef\xbb\xbf", BOM_UTF16_LE = "\xff\xfe", BOM_UTF16_BE = "\xfe\xff";

inline constexpr char CTRL_Z = 0x1a;  // ends the input; nothing after it is read

inline constexpr std::string_view MARK_TOP = "$SMD-TOP";
inline constexpr std::string_view MARK_BOTTOM = "$SMD-BOTTOM";
inline constexpr std::string_view MARK_END = "$END";
inline constexpr char SECTION_END = '$';      // first character of any line that ends a section
inline constexpr char STARRED = '*';          // anywhere in a section line: the line is ignored
inline constexpr char LEFT_OUT_REF = 'U';     // references beginning with it are not placed
inline constexpr char FIELD_SEPARATOR = ' ';
// X and Y are read as 32-bit whole numbers: digits beyond that range wrap.
using coordinate_value = std::int32_t;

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
