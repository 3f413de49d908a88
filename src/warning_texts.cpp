// The words of every warning, their numbers taken from the limits they
// speak of.
#include "warning_texts.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <string>

#include "formats.h"

namespace {

// "1st", "2nd", "3rd", "4th", ... "11th", ... "126th".
std::string ordinal(std::size_t n)
{
    const std::size_t last = n % 10, tens = n / 10 % 10;
    const char *suffix = tens == 1 || last == 0 || last > 3 ? "th" : last == 1 ? "st" : last == 2 ? "nd" : "rd";
    return std::to_string(n).append(suffix);
}

struct warning_words {
    std::string text, summary;
};

const std::array<warning_words, WARNING_KINDS> &words()
{
    static const std::array<warning_words, WARNING_KINDS> table = [] {
        const std::string longer_than = "longer than " + std::to_string(MAX_LINE_CHARS - 1) + " characters";
        const std::string range = "outside " + std::to_string(std::numeric_limits<coordinate_value>::min()) +
                                  " to " + std::to_string(std::numeric_limits<coordinate_value>::max());
        std::array<warning_words, WARNING_KINDS> w;
        auto set = [&](warning_kind kind, std::string text, std::string summary) {
            w[static_cast<std::size_t>(kind)] = {std::move(text), std::move(summary)};
        };
        set(warning_kind::short_record, "record has fewer than three fields; no script line written",
            "records with fewer than three fields");
        set(warning_kind::top_not_opened,
            "\"$SMD-TOP\" here only ends the section before it; the section it opens is not converted",
            "\"$SMD-TOP\" lines that open no section");
        set(warning_kind::bottom_not_opened,
            "\"$SMD-BOTTOM\" here only ends the section before it; the section it opens is not converted",
            "\"$SMD-BOTTOM\" lines that open no section");
        set(warning_kind::number_ends_early, " is read as ", "coordinates read only up to where their number ends");
        set(warning_kind::no_number, " holds no number and is read as 0", "coordinate fields that hold no number");
        set(warning_kind::number_wraps, " is " + range + " and wraps to ", "coordinates " + range);
        set(warning_kind::long_line,
            "line is " + longer_than + "; what follows its " + ordinal(MAX_LINE_CHARS) +
                " is read as a line of its own",
            "lines " + longer_than);
        set(warning_kind::lone_carriage_return,
            "carriage return without a line feed: lines that end in CR alone run together "
            "(saved with old Mac line ends?)",
            "carriage returns without a line feed");
        set(warning_kind::nul_byte, "NUL byte: the rest of its line is ignored (is the file UTF-16, or no text?)",
            "NUL bytes");
        set(warning_kind::utf8_byte_order_mark,
            "the file begins with a UTF-8 byte order mark, which is read as part of its first line "
            "(save it without one)",
            "UTF-8 byte order marks");
        set(warning_kind::utf16_byte_order_mark,
            "the file begins with a UTF-16 byte order mark: it is no 8-bit text (save it as ASCII or UTF-8)",
            "UTF-16 byte order marks");
        set(warning_kind::near_marker, " is no marker: markers are upper case and begin the line",
            "lines that are markers but for letter case or leading spaces");
        set(warning_kind::names_left_out, " are left out: with more than two names the script goes to ",
            "command lines with names left out");
        set(warning_kind::no_records, "no record was converted: ", "files that place nothing");
        return w;
    }();
    return table;
}

}  // namespace

std::string_view warning_text(warning_kind kind)
{
    return words()[static_cast<std::size_t>(kind)].text;
}

std::string_view warning_summary(warning_kind kind)
{
    return words()[static_cast<std::size_t>(kind)].summary;
}

warning_kind coordinate_warning_kind(coordinate_change change)
{
    switch (change) {
    case coordinate_change::no_number:
        return warning_kind::no_number;
    case coordinate_change::wraps:
        return warning_kind::number_wraps;
    case coordinate_change::none:
    case coordinate_change::ends_early:
        break;
    }
    return warning_kind::number_ends_early;
}

std::string coordinate_warning(std::string_view axis, std::string_view field, const coordinate &read)
{
    if (read.change == coordinate_change::none)
        return {};
    std::string text = std::string(axis).append(" ").append(quoted(field));
    text.append(warning_text(coordinate_warning_kind(read.change)));
    if (read.change != coordinate_change::no_number)
        text.append(std::to_string(read.value));
    return text;
}

std::string near_marker_warning(std::string_view shown)
{
    return quoted(shown).append(warning_text(warning_kind::near_marker));
}

std::string no_records_warning(no_records_cause cause)
{
    struct cause_words {
        no_records_cause cause;
        std::string_view because;
    };
    static constexpr cause_words causes[] = {
        {no_records_cause::utf16, "the file is UTF-16 text, and zirk reads 8-bit text"},
        {no_records_cause::lone_carriage_return, "its lines end in a carriage return alone, so they run together"},
        {no_records_cause::nul_byte, "it holds NUL bytes; is it 8-bit text?"},
        {no_records_cause::near_marker, "its markers are not upper case or do not begin their lines"},
        {no_records_cause::byte_order_mark, "the byte order mark hides the marker on its first line"},
        {no_records_cause::no_section, "it has no line beginning with \"$SMD-TOP\" or \"$SMD-BOTTOM\""},
        {no_records_cause::no_record, "its sections hold no record that gives a script line"},
    };
    const auto found = std::find_if(std::begin(causes), std::end(causes),
                                    [cause](const cause_words &words) { return words.cause == cause; });
    return std::string(warning_text(warning_kind::no_records)).append(found->because);
}

std::string quoted(std::string_view bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string text = "\"";
    for (std::size_t i = 0; i < bytes.size() && i < QUOTE_MAX; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == '"' || b == '\\')
            text.append(1, '\\').append(1, static_cast<char>(b));
        else if (b == '\t')
            text.append("\\t");
        else if (b >= 0x20 && b < 0x7f)
            text.append(1, static_cast<char>(b));
        else
            text.append("\\x").append(1, hex[b >> 4]).append(1, hex[b & 15]);
    }
    if (bytes.size() > QUOTE_MAX)
        text.append("...");
    return text.append("\"");
}
