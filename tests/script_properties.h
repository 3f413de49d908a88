// What must hold for the script of any placement file whatever: checked by
// the fuzz target on generated input and by the tests on its corpus.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversion_cases.h"
#include "formats.h"
#include "memory_pass.h"
#include "records.h"
#include "xml_check.h"

// A number text: "-" or none, then "0" alone or digits without a leading
// zero, its value within the range X and Y can take.
inline bool is_number_text(std::string_view text)
{
    if (!text.empty() && text[0] == '-')
        text.remove_prefix(1);
    if (text.empty() || text.size() > 10 || (text[0] == '0' && text.size() > 1))
        return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return std::stoull(std::string(text)) <= 2147483648u;
}

inline bool is_record_line(std::string_view line)
{
    if (line.substr(0, 3) != "B1 " || line.size() < 7 || line.back() != ' ')
        return false;
    line = line.substr(3, line.size() - 4);
    std::size_t space = line.find(' ');
    return space != std::string_view::npos && is_number_text(line.substr(0, space)) &&
           is_number_text(line.substr(space + 1));
}

// How many lines the placement file is read as: each line, up to the
// first Ctrl-Z and without its carriage returns, in pieces of at most
// MAX_LINE_CHARS characters.
inline std::size_t pieces_of(std::string_view input)
{
    std::string text;
    for (char c : input.substr(0, input.find(CTRL_Z)))
        if (c != '\r')
            text += c;
    std::size_t pieces = 0;
    while (!text.empty()) {
        std::size_t line = std::min(text.find('\n'), text.size() - 1) + 1;
        pieces += (line + MAX_LINE_CHARS - 1) / MAX_LINE_CHARS;
        text.erase(0, line);
    }
    return pieces;
}

// The same placement file with 70 spaces before every line up to 50
// characters long but the first, which may begin with a byte order mark,
// a last one of carriage returns only, which is no line, and those that
// may be markers or nearly be one (their first letter, digit or "$" is a
// "$" or begins "smd" or "end" in any case): leading spaces
// change no record, but they make its line long enough to be read another
// way.
// The lines given the spaces are put in moved, when it is not null.
inline constexpr std::size_t LEADING_SPACES = 70;

inline std::string with_leading_spaces(std::string_view input, std::set<unsigned long> *moved = nullptr)
{
    std::string out;
    std::size_t stop = std::min(input.find(CTRL_Z), input.size());
    unsigned long line_no = 0;
    for (std::size_t start = 0; start < stop;) {
        ++line_no;
        std::size_t lf = std::min(input.find('\n', start), stop - 1);
        std::string_view line = input.substr(start, lf + 1 - start);
        std::string text;
        for (char c : line)
            if (c != '\r')
                text += c;
        const std::size_t first = std::min(text.size(), static_cast<std::size_t>(std::find_if(text.begin(), text.end(), [](char c) {
            return c == '$' || std::isalnum(static_cast<unsigned char>(c));
        }) - text.begin()));
        std::string word = text.substr(first, 3);
        for (char &c : word)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool may_be_marker = word.starts_with('$') || word == "smd" || word == "end";
        if (start != 0 && !text.empty() && text.size() <= 50 && !may_be_marker) {
            out += std::string(LEADING_SPACES, ' ');
            if (moved)
                moved->insert(line_no);
        }
        out += line;
        start = lf + 1;
    }
    out += input.substr(stop);
    return out;
}

// A number's text as the script writes it.
inline std::string number_string(const number_text &text)
{
    char digits[16];
    store_word(digits, text.low);
    store_word(digits + 8, text.high);
    std::string number(text.negative, '-');
    return number.append(digits, text.digits);
}

// A coordinate as read, as text: its field, script text, value and change.
inline std::string coordinate_string(std::string_view field, std::string_view script, long value,
                                     coordinate_change change)
{
    std::string text = "\"";
    return text.append(field).append("\" ").append(script).append("=").append(std::to_string(value)).append(
        "/").append(std::to_string(static_cast<int>(change)));
}

inline std::string coordinate_string(std::string_view field, const coordinate &read)
{
    return coordinate_string(field, number_string(read.text), read.value, read.change);
}

// A usual record's coordinate, whose field is its script text: "-" or
// nothing, then digits without a leading zero, changed by nothing.
inline std::string usual_coordinate_string(std::string_view field)
{
    return coordinate_string(field, field, std::stol(std::string(field)), coordinate_change::none);
}

// What a record line gives, as text: its kind, its reference, and, where
// it has three fields, its X and Y fields, what the script writes for them
// on the top side and what was read, whichever read gave them.
inline std::string record_string(const record &r)
{
    std::string text = std::string(r.reference) + ": ";
    switch (r.kind) {
    case record_kind::left_out:
        text += "left out";
        break;
    case record_kind::too_few_fields:
        return text + "too few fields";
    case record_kind::blank:
        return text + "blank";
    case record_kind::placed:
        text += "placed";
        break;
    }
    if (r.script_text) {
        const std::string_view script(r.script_text, r.script_text_size);
        const std::size_t space = script.find(' ');
        const std::string x = std::string(r.x_negative, '-').append(script.substr(0, space));
        return text.append(" ").append(usual_coordinate_string(x)).append(" ").append(
            usual_coordinate_string(script.substr(space + 1)));
    }
    if (r.coordinates_read)
        text.append(" ").append(coordinate_string(r.x_field, r.x)).append(" ").append(
            coordinate_string(r.y_field, r.y));
    return text;
}

// The first line whose record the pass reads otherwise than byte by byte,
// or an empty text.
inline std::string record_read_otherwise(std::string_view input)
{
    memory_source source{input};
    std::vector<char> block(4096 + LINE_READ_AHEAD);
    line_reader in({.read = read_memory, .source = &source, .block = block.data(), .block_size = 4096});
    placement_line line;
    while (in.read_line(line)) {
        std::string fast = record_string(read_record(line)), plain = record_string(read_record_bytewise(line));
        if (fast != plain)
            return std::to_string(line.number) + ": \"" + fast + "\", not \"" + plain + "\"";
    }
    return {};
}

// Which lines of a placement file read, to their author's eye, as a
// part's record: a reference (beginning with no "$" and no "U"), then two
// numbers, whatever bytes that look like white space or like nothing
// stand before and between them, and no "*" on the line. Written apart
// from the pass, as plainly as it can be: each line, cut where a carriage
// return or a Ctrl-Z shows a line break too, has those bytes made spaces
// and is split at them.
inline bool reads_as_record(std::string part)
{
    static const std::string_view look_blank[] = {"\xc2\xa0", "\xe2\x80\x8b", "\xef\xbb\xbf"};
    std::string spaced;
    for (std::size_t i = 0; i < part.size(); ++i) {
        const char c = part[i];
        bool blank = c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\0';
        // Latin-1's no-break space, where it is no part of a UTF-8 character.
        blank |= c == '\xa0' && (i == 0 || static_cast<unsigned char>(part[i - 1]) < 0x80);
        for (std::string_view b : look_blank)
            if (part.compare(i, b.size(), b) == 0) {
                blank = true;
                i += b.size() - 1;
            }
        spaced += blank ? ' ' : c;
    }
    if (spaced.find('*') != std::string::npos)
        return false;
    std::vector<std::string> words;
    std::istringstream split(spaced);
    for (std::string word; split >> word;)
        words.push_back(word);
    auto is_number = [](const std::string &w) {
        std::size_t i = w[0] == '+' || w[0] == '-';
        const std::size_t digits = i;
        while (i < w.size() && std::isdigit(static_cast<unsigned char>(w[i])))
            ++i;
        if (i == digits)
            return false;
        if (i < w.size() && w[i] == '.')
            while (++i < w.size() && std::isdigit(static_cast<unsigned char>(w[i]))) {
            }
        return i == w.size();
    };
    return words.size() >= 3 && words[0][0] != '$' && words[0][0] != 'U' && is_number(words[1]) &&
           is_number(words[2]);
}

inline std::set<unsigned long> record_looking_lines(std::string_view input)
{
    std::set<unsigned long> lines;
    unsigned long number = 1;
    std::string part;
    auto look = [&] {
        if (reads_as_record(part))
            lines.insert(number);
        part.clear();
    };
    for (const char c : input) {
        if (c == '\r' || c == CTRL_Z || c == '\n')
            look();
        else
            part += c;
        number += c == '\n';
    }
    look();
    return lines;
}

// The lines the pass tells of: each warning's own, and the lines of the
// records it counts as not converted, "the record on line 7" or "the 12
// records on lines 41-52".
inline std::set<unsigned long> told_lines(const std::vector<std::string> &warnings,
                                          std::vector<std::pair<unsigned long, unsigned long>> &ranges)
{
    std::set<unsigned long> told;
    for (const std::string &w : warnings) {
        told.insert(std::stoul(w.substr(0, w.find(':'))));
        for (const std::string_view one : {"record on line ", "records on lines "})
            for (std::size_t at = w.find(one); at != std::string::npos; at = w.find(one, at + 1)) {
                // The words may stand in a text the warning quotes, with no
                // line number, or none that fits, after them.
                const char *end = w.data() + w.size();
                unsigned long first = 0, last = 0;
                const auto [after, error] = std::from_chars(w.data() + at + one.size(), end, first);
                if (error != std::errc{})
                    continue;
                last = first;
                if (after != end && *after == '-' && std::from_chars(after + 1, end, last).ec != std::errc{})
                    continue;
                ranges.emplace_back(first, last);
            }
    }
    return told;
}

// Lists the events of the records placed: the lines that gave a script line.
struct placed_lines final : pass_listener {
    bool wants_every_record() const override { return true; }
    void record_placed(const placed_record &r) override { lines.insert(r.line_no); }
    std::set<unsigned long> lines;
};

// Empty when every line that reads as a record gave a script line (is in
// placed), lies on a line told of or in a run of records told of, and so
// fails a run under --strict; else the first that does not.
inline std::string record_not_accounted_for(std::string_view input, const std::set<unsigned long> &placed,
                                            const std::vector<std::string> &warnings)
{
    std::vector<std::pair<unsigned long, unsigned long>> ranges;
    const std::set<unsigned long> told = told_lines(warnings, ranges);
    for (const unsigned long line : record_looking_lines(input)) {
        if (placed.count(line) || told.count(line))
            continue;
        if (std::any_of(ranges.begin(), ranges.end(), [&](const auto &r) { return r.first <= line && line <= r.second; }))
            continue;
        return "the record on line " + std::to_string(line) + " is neither converted nor told" +
               (warnings.empty() ? ", and --strict passes" : "");
    }
    return {};
}

// The same for the placement text converted here.
inline std::string record_not_accounted_for(std::string_view input)
{
    placed_lines placed;
    const memory_result result = convert_in_memory(input, {.listener = &placed});
    return record_not_accounted_for(input, placed.lines, result.warnings);
}

// Empty when every property holds, else what is broken.
inline std::string broken_script_property(std::string_view input)
{
    using namespace conversion_cases;
    static const std::set<std::string> fixed_lines = [] {
        std::set<std::string> lines;
        for (const auto *group : {&header, &footer, &top_preamble, &bottom_preamble})
            lines.insert(group->begin(), group->end());
        return lines;
    }();
    static const std::string header_text = crlf_lines(header), footer_text = crlf_lines(footer);
    const memory_result result = convert_in_memory(input);
    const std::string &script = result.script;

    if (script.size() < header_text.size() + footer_text.size() ||
        script.compare(0, header_text.size(), header_text) != 0)
        return "the script does not begin with the header";
    if (script.compare(script.size() - footer_text.size(), footer_text.size(), footer_text) != 0)
        return "the script does not end with the footer";

    std::size_t records = 0;
    for (std::size_t start = 0; start < script.size();) {
        std::size_t lf = script.find('\n', start);
        if (lf == std::string::npos || lf == start || script[lf - 1] != '\r')
            return "a script line does not end in CR LF";
        std::string_view line(script.data() + start, lf - 1 - start);
        if (line.find('\r') != std::string_view::npos)
            return "a CR stands inside a script line";
        if (is_record_line(line))
            ++records;
        else if (!fixed_lines.count(std::string(line)))
            return "a script line is neither a fixed text nor a record line: " + std::string(line);
        start = lf + 1;
    }
    if (records > pieces_of(input))
        return "more record lines than lines read";

    if (std::string line = record_read_otherwise(input); !line.empty())
        return "a record is read otherwise than byte by byte: " + line;


    // The warnings of a line, told one after another, stand in the order of
    // their columns (one about no column, such as the file's end told at
    // its last line, may follow them). Those that count the records after
    // their line are told once the count is done, after the line's others.
    auto counts_records_after = [](warning_kind kind) {
        switch (kind) {
        case warning_kind::top_not_opened:
        case warning_kind::bottom_not_opened:
        case warning_kind::section_end_no_marker:
        case warning_kind::after_ctrl_z:
        case warning_kind::after_end_marker:
        case warning_kind::near_marker:
        case warning_kind::utf8_byte_order_mark:
        case warning_kind::utf16:
        case warning_kind::outside_sections:
            return true;
        default:
            return false;
        }
    };
    for (std::size_t i = 1; i < result.warnings.size(); ++i) {
        if (counts_records_after(result.warning_kinds[i]) || counts_records_after(result.warning_kinds[i - 1]))
            continue;
        const auto line_and_column = [](const std::string &w) {
            const std::size_t colon = w.find(':'), next = w.find(':', colon + 1);
            const bool column = next != std::string::npos && next > colon + 1 &&
                                w.find_first_not_of("0123456789", colon + 1) == next;
            return std::pair{w.substr(0, colon), column ? std::stoul(w.substr(colon + 1, next - colon - 1)) : 0ul};
        };
        const auto before = line_and_column(result.warnings[i - 1]), after = line_and_column(result.warnings[i]);
        if (before.first == after.first && after.second != 0 && before.second > after.second)
            return "the warnings of a line are told out of column order: " + result.warnings[i - 1] + ", then " +
                   result.warnings[i];
    }

    // Through the bounded log: the same script, and every warning either
    // printed or counted in a summary line.
    const memory_result logged = convert_in_memory(input, {.log = true});
    if (logged.script != script)
        return "the warning log changes the script";
    // Its last line, where there was more than one warning, counts them
    // all and, for each kind, those it did not show; the kinds' counts add
    // up to the whole.
    unsigned long printed = 0, counted = 0, by_kind = 0, not_shown = 0;
    const std::string note = std::string(memory_pass{}.file_name) + ": note: ";
    for (const std::string &line : logged.log_lines) {
        if (!line.starts_with(note)) {
            ++printed;
            continue;
        }
        const std::string what = line.substr(note.size());
        const std::size_t open = what.find(" warnings (");
        if (open == std::string::npos || open != what.find(' ') || !what.ends_with(")"))
            continue;
        counted = std::stoul(what.substr(0, open));
        const std::string kinds = what.substr(open + 11, what.size() - open - 12);
        for (std::size_t at = 0; at < kinds.size();) {
            const std::size_t end = std::min(kinds.find("; ", at), kinds.size());
            const std::string kind = kinds.substr(at, end - at);
            std::string count = kind.substr(kind.rfind(": ") + 2);
            by_kind += std::stoul(count);
            if (const std::size_t comma = count.find(", "); comma != std::string::npos)
                not_shown += std::stoul(count.substr(comma + 2));
            at = end + 2;
        }
    }
    if (printed + not_shown != result.warnings.size())
        return "the warning log tells " + std::to_string(printed + not_shown) + " warnings of " +
               std::to_string(result.warnings.size());
    const std::size_t summed = result.warnings.size() > 1 ? result.warnings.size() : 0;
    if (counted != summed || by_kind != counted || (counted != 0 && !logged.log_lines.back().starts_with(note)))
        return "the warning log's last line counts " + std::to_string(counted) + " warnings (" +
               std::to_string(by_kind) + " by kind) of " + std::to_string(result.warnings.size());

    // The picture, which hears of every record, changes no script, and is
    // well-formed whatever the bytes.
    // That conversion hears of every record placed, for the lines that
    // read as records.
    placed_lines placed;
    const memory_result drawn = convert_in_memory(input, {.picture = true, .listener = &placed});
    if (drawn.script != script || drawn.warnings != result.warnings)
        return "drawing the picture changes the result";
    if (std::string line = record_not_accounted_for(input, placed.lines, result.warnings); !line.empty())
        return line;
    if (std::string fault = xml_fault(drawn.svg); !fault.empty())
        return "the picture is not well-formed: " + fault;

    for (const kernel_build &build : kernel_builds()) {
        if (!build.usable)
            continue;  // what the processor cannot run is not run
        const memory_result other = convert_in_memory(input, {.kernels = build.kernels});
        if (other.script != script || other.warnings != result.warnings)
            return std::string("the ") + build.kernels->name + " kernels give another result";
    }

    std::set<unsigned long> moved;
    memory_result spaced = convert_in_memory(with_leading_spaces(input, &moved));
    if (spaced.script != script ||
        spaced.warnings != columns_moved(result.warnings, [&](unsigned long line) { return moved.count(line) != 0; },
                                         LEADING_SPACES))
        return "leading spaces change the result";

    for (std::size_t block_size : {1u, 3u, 64u, 200u}) {
        memory_result other = convert_in_memory(input, {.in_block_size = block_size, .out_block_size = 100});
        if (other.script != script || other.warnings != result.warnings)
            return "another block size gives another result: " + std::to_string(block_size);
    }

    // Every block through the writer thread, from the first, the ring as
    // small as it may be.
    static const block_writer_config writer_thread{.ring_blocks = 2, .threaded_from = 0};
    if (convert_in_memory(input, {.out_block_size = 100, .writer_thread = &writer_thread}).script != script)
        return "the writer thread changes the script";
    return {};
}
