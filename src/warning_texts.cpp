// The words of every warning, their numbers taken from the limits they
// speak of.
#include "warning_texts.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <string>

#include "classify_chunks.h"
#include "formats.h"
#include "hex_escape.h"
#include "utf8_text.h"

namespace {

// "1st", "2nd", "3rd", "4th", ... "11th", ... "126th".
std::string ordinal(std::size_t n)
{
    // The tens digit is tested first, since 11, 12 and 13 take "th" whatever their last digit: for
    // 112, last is 2 but tens is 1, which gives "112th", while 122 has tens 2 and gives "122nd". A
    // last digit of 0 or above 3 takes "th" too.
    const std::size_t last = n % 10, tens = n / 10 % 10;
    const char *suffix = tens == 1 || last == 0 || last > 3 ? "th" : last == 1 ? "st" : last == 2 ? "nd" : "rd";
    return std::to_string(n).append(suffix);
}

// An empty plural is a signal, not a gap: coordinates_warning then writes a clause for each
// coordinate in place of one for both.
struct warning_words {
    std::string text, summary;
    std::string plural = {};  // a coordinate's kinds: the text for X and Y together
};

// Words that more than one text holds.
constexpr std::string_view SPACES_ONLY = "fields are separated by spaces only, and this line holds ";
// This and READS_8_BIT stand both in the table and in the causes of no_records_warning, so the two
// warnings word it alike. The views are turned into std::string where they are joined with +,
// which takes no string_view beside a string.
constexpr std::string_view UTF16_FILE = "the file is UTF-16 text";
constexpr std::string_view READS_8_BIT = "zirk reads 8-bit text";
constexpr std::string_view LONE_CR = "carriage return without a line feed: lines that end in CR alone run together";
constexpr std::string_view SAVE_WITH_LINE_ENDS = "save the file with CR LF or LF line ends";
constexpr std::string_view NO_RECORD_IN_SECTION = "its section would hold no record";

const std::array<warning_words, WARNING_KINDS> &words()
{
    static const std::array<warning_words, WARNING_KINDS> table = [] {
        const std::string longer_than = "longer than " + std::to_string(MAX_LINE_CHARS - 1) + " characters";
        const std::string range = "outside " + std::to_string(std::numeric_limits<coordinate_value>::min()) +
                                  " to " + std::to_string(std::numeric_limits<coordinate_value>::max());
        std::array<warning_words, WARNING_KINDS> w;
        auto set = [&](warning_kind kind, std::string text, std::string summary, std::string plural = {}) {
            w[static_cast<std::size_t>(kind)] = {std::move(text), std::move(summary), std::move(plural)};
        };
        set(warning_kind::short_record, "record has fewer than three fields; no script line written",
            "records with fewer than three fields");
        set(warning_kind::top_not_opened, " opens nothing here: ", quoted(MARK_TOP) + " lines that open no section");
        set(warning_kind::bottom_not_opened, " opens nothing here: ",
            quoted(MARK_BOTTOM) + " lines that open no section");
        set(warning_kind::number_ends_early, " is read as ", "coordinates read only up to where their number ends",
            " are read as ");
        set(warning_kind::no_number, " holds no number and is read as 0", "coordinate fields that hold no number",
            " hold no number and are read as 0");
        set(warning_kind::number_wraps, " is " + range + " and wraps to ", "coordinates " + range,
            " are " + range + " and wrap to ");
        set(warning_kind::number_cut,
            " is cut at the " + ordinal(MAX_LINE_CHARS) + " character, where its line is cut, and read as ",
            "coordinates cut where their line is cut");
        set(warning_kind::number_reference,
            " is a number: is it missing? X and Y are taken from the fields after it",
            "references that are numbers");
        set(warning_kind::control_in_field, " is one field: " + std::string(SPACES_ONLY),
            "fields joined by tabs, control bytes or invisible characters");
        set(warning_kind::starred_record,
            "the record is not converted: it holds \"*\" after its first character, and lines holding \"*\" are "
            "ignored",
            "records ignored for a \"*\"");
        set(warning_kind::section_end_no_marker, " ends the section but is no marker: ",
            "lines beginning with \"$\" that are no marker, records after them");
        set(warning_kind::after_ctrl_z, "Ctrl-Z ends the input here: ", "records after a Ctrl-Z");
        set(warning_kind::after_end_marker, "a line beginning with " + quoted(MARK_END) + " ends the conversion here: ",
            "records after " + quoted(MARK_END));
        set(warning_kind::no_end_marker, "the file ends without " + quoted(MARK_END) + ": was it cut short?",
            "files without " + quoted(MARK_END));
        set(warning_kind::long_line,
            "line is " + longer_than + "; what follows its " + ordinal(MAX_LINE_CHARS) +
                " is read as a line of its own",
            "lines " + longer_than);
        set(warning_kind::lone_carriage_return,
            std::string(LONE_CR) + "; " + std::string(SAVE_WITH_LINE_ENDS),
            "carriage returns without a line feed");
        set(warning_kind::nul_byte, "NUL byte: the rest of its line is ignored (is the file UTF-16, or no text?)",
            "NUL bytes");
        set(warning_kind::utf8_byte_order_mark, "the UTF-8 byte order mark before ", "UTF-8 byte order marks");
        set(warning_kind::utf16,
            std::string(UTF16_FILE) + ", every other byte NUL, and " + std::string(READS_8_BIT) +
                " (save it as ASCII or UTF-8)",
            "UTF-16 files");
        set(warning_kind::near_marker, " is no marker: markers are upper case and begin the line",
            "lines that are markers but for letter case, spelling or what stands before them");
        set(warning_kind::outside_sections,
            "no section is open here: no line beginning with " + quoted(MARK_TOP) + " or " + quoted(MARK_BOTTOM) +
                " comes before this line; ",
            "records before any side marker");
        set(warning_kind::no_records, "no record was converted: ", "files that place nothing");
        return w;
    }();
    return table;
}

const warning_words &words_of(warning_kind kind)
{
    // The index is not checked, so kind must be one of the enumerators.
    return words()[static_cast<std::size_t>(kind)];
}

// "the record on line 41 is not converted", "the 12 records on lines
// 41-52 are not converted".
std::string records_not_converted(const lost_records &lost)
{
    if (lost.count == 1)
        return "the record on line " + std::to_string(lost.first) + " is not converted";
    return "the " + std::to_string(lost.count) + " records on lines " + std::to_string(lost.first) + "-" +
           std::to_string(lost.last) + " are not converted";
}

}  // namespace

std::string_view warning_text(warning_kind kind)
{
    return words_of(kind).text;
}

std::string_view warning_summary(warning_kind kind)
{
    return words_of(kind).summary;
}

namespace {

// The kind of warning a coordinate's change gives; none gives none.
warning_kind coordinate_warning_kind(coordinate_change change)
{
    // There is no default, so that a compiler set to warn about it can point out a new
    // coordinate_change left without a case. The value none leaves by the same way as ends_early
    // and comes out as number_ends_early, so ask is_changed before relying on the result.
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

}  // namespace

bool is_changed(const coordinate_note &note)
{
    return note.cut || note.cut_by_nul || note.read.change != coordinate_change::none;
}

warning_kind note_kind(const coordinate_note &note)
{
    return note.cut_by_nul ? warning_kind::nul_byte
           : note.cut      ? warning_kind::number_cut
                           : coordinate_warning_kind(note.read.change);
}

namespace {

std::string named_field(const coordinate_note &note)
{
    return std::string(note.axis).append(" ").append(quoted(note.field));
}

// What a coordinate's kind says after its field; its value follows but
// for no_number.
std::string value_after(warning_kind kind, const std::string &words, const coordinate_note &note)
{
    // The text of no_number already says that the field is read as 0. The other coordinate kinds'
    // texts end in "as " or "to ", ready for the value to follow.
    return kind == warning_kind::no_number ? words : words + std::to_string(note.read.value);
}

// What a coordinate's change says after its field.
std::string note_words(const coordinate_note &note)
{
    if (note.cut_by_nul)
        return " is cut by a NUL byte after it, which ends the usable text of its line, and read as ";
    return words_of(note_kind(note)).text;
}

}  // namespace

std::string coordinates_warning(const coordinate_note &x, const coordinate_note &y, bool heading_hint)
{
    const bool x_changed = is_changed(x), y_changed = is_changed(y);
    if (!x_changed && !y_changed)
        return {};
    if (x_changed != y_changed) {
        const coordinate_note &note = x_changed ? x : y;
        return named_field(note) + value_after(note_kind(note), note_words(note), note);
    }
    const warning_kind kind = note_kind(x);
    if (kind != note_kind(y) || words_of(kind).plural.empty())
        return named_field(x) + value_after(kind, note_words(x), x) + ", and " + named_field(y) +
               value_after(note_kind(y), note_words(y), y);
    std::string text = named_field(x) + " and " + named_field(y) + words_of(kind).plural;
    if (kind != warning_kind::no_number)
        text.append(std::to_string(x.read.value)).append(" and ").append(std::to_string(y.read.value));
    else if (heading_hint)
        text.append(": the part is placed at 0,0 (a heading line is ignored when it holds a \"*\")");
    return text;
}

std::string near_marker_text(const near_marker_words &words)
{
    std::string text = quoted(words.shown);
    switch (words.flaw) {
    case marker_flaw::case_or_place:
        return text.append(warning_text(warning_kind::near_marker));
    case marker_flaw::spelling:
        return text.append(" is no marker: the marker is ").append(quoted(words.marker)).append(
            ", upper case, at the start of the line");
    case marker_flaw::hidden_byte:
        break;
    }
    return text.append(" is no marker: ")
        .append(words.hidden)
        .append(" before it hides it (markers begin the line)");
}

std::string near_end_marker_warning(const near_marker_words &words)
{
    return near_marker_text(words).append("; the lines after it are read on");
}

std::string near_marker_lost_warning(const near_marker_words &words, bool ends_section, const lost_records &lost)
{
    std::string text = near_marker_text(words).append("; ");
    if (ends_section)
        return lost.count == 0 ? text.append("it ends the section")
                               : text.append("it ends the section, and ").append(records_not_converted(lost));
    return text.append(lost.count == 0 ? std::string(NO_RECORD_IN_SECTION) : records_not_converted(lost));
}

std::string converted_records_warning(warning_kind kind, std::string_view subject, side_kind side,
                                      const lost_records &lost)
{
    std::string what;
    if (lost.count == 0)
        what = "no record follows it in its section";
    else {
        const std::string side_part = side == SIDE_BOTTOM ? "bottom-side part" : "top-side part";
        const std::string_view negated = side == SIDE_BOTTOM ? ", X negated" : ", X not negated";
        what = lost.count == 1 ? "the record on line " + std::to_string(lost.first) + " is converted as a " + side_part
                               : "the " + std::to_string(lost.count) + " records on lines " +
                                     std::to_string(lost.first) + "-" + std::to_string(lost.last) +
                                     " are converted as " + side_part + "s";
        what.append(negated);
    }
    if (kind == warning_kind::utf8_byte_order_mark)
        return std::string(warning_text(kind)) + quoted(subject) + " hides the marker: " + what +
               " (save the file without one)";
    return std::string(subject).append("; ").append(what);
}

std::string number_reference_warning(std::string_view reference)
{
    return "the reference " + quoted(reference).append(warning_text(warning_kind::number_reference));
}

std::string_view joiner_name(joiner_kind kind)
{
    static constexpr std::string_view names[] = {"tabs", "control bytes", "no-break spaces", "zero-width spaces",
                                                 "byte order marks"};
    return names[static_cast<int>(kind)];
}

std::string control_in_field_warning(std::string_view field, joiner_kind kind)
{
    return quoted(field).append(warning_text(warning_kind::control_in_field)).append(joiner_name(kind));
}

std::string short_record_warning(std::string_view text, bool nul, bool cut)
{
    std::string warning(warning_text(warning_kind::short_record));
    if (cut)
        return warning.append(" (its line is cut at the ")
            .append(ordinal(MAX_LINE_CHARS))
            .append(" character, inside this record, and what follows is read as a line of its own: keep lines to ")
            .append(std::to_string(MAX_LINE_CHARS - 1))
            .append(" characters)");
    // The bytes that stand where a separator was meant, in the order
    // looked for: those seen first, then those that show as white space or
    // as nothing.
    std::string_view name;
    if (text.find('\t') != std::string_view::npos)
        name = "tabs";
    else if (text.find(',') != std::string_view::npos)
        name = "commas";
    else if (text.find(';') != std::string_view::npos)
        name = "semicolons";
    else if (nul)
        name = "a NUL byte";
    else if (text.find_first_of("\v\f") != std::string_view::npos)
        name = "control bytes";
    else
        for (std::size_t i = 0; i < text.size() && name.empty(); ++i) {
            joiner_kind kind;
            if (invisible_character_at(text, i, &kind) != 0)
                name = joiner_name(kind);
        }
    if (name.empty())
        return warning;
    return warning.append(" (").append(SPACES_ONLY).append(name).append(")");
}

namespace {

std::string long_line_warning(std::string_view became)
{
    // The table's text ends by saying that the rest is read as a line of its own, so became must
    // be a verb phrase with that line as its subject, such as "ends the section".
    return std::string(warning_text(warning_kind::long_line)).append(", and ").append(became);
}

}  // namespace

std::string long_line_ends_section_warning()
{
    return long_line_warning("ends the section");
}

std::string long_line_marker_warning(std::string_view marker)
{
    return long_line_warning("is the marker " + quoted(marker));
}

std::string long_line_record_warning(bool x_negative, std::string_view x_digits, bool y_negative,
                                     std::string_view y_digits)
{
    // Puts the script line together again from its parts: X digits "12" and Y digits "34" with
    // y_negative set give RECORD_PREFIX followed by "12 -34". The line is then quoted, so it is
    // cut past QUOTE_MAX bytes like any other quote.
    std::string line(RECORD_PREFIX);
    line.append(x_negative ? "-" : "").append(x_digits).append(" ").append(y_negative ? "-" : "").append(y_digits);
    return long_line_warning("gives the record line " + quoted(line));
}

void append_note(std::string &notes, std::string_view text)
{
    // The separator goes in only before a second or later note, so notes neither begins nor ends
    // with "; ".
    notes.append(notes.empty() ? "" : "; ").append(text);
}

std::string marker_opens_nothing_warning(warning_kind kind, side_kind ended, unsigned long line_no,
                                         const lost_records &lost)
{
    // Any kind but top_not_opened is worded as the bottom marker.
    const bool top = kind == warning_kind::top_not_opened;
    std::string text = quoted(top ? MARK_TOP : MARK_BOTTOM) + " on line " + std::to_string(line_no) +
                       std::string(warning_text(kind));
    // The line that ends a section is looked at only for the markers that
    // may follow that side's; a side marker on any later line opens its
    // section again.
    if (ended == SIDE_BOTTOM)
        text.append("the line that ends a bottom section is looked at only for ").append(quoted(MARK_END));
    else
        text.append("the line that ends a top section is looked at only for ")
            .append(quoted(MARK_BOTTOM))
            .append(" and ")
            .append(quoted(MARK_END));
    text.append("; ");
    // With no record lost there is nothing to recover, so the text ends without advice.
    if (lost.count == 0)
        return text.append(NO_RECORD_IN_SECTION);
    text.append(records_not_converted(lost));
    // A top marker after a bottom section is cured by reordering. In the cases left, the marker
    // names the side of the section it ended, so joining the records to that section by deleting
    // the line keeps their side.
    if (top && ended == SIDE_BOTTOM)
        return text.append(" (put the top section before the bottom one)");
    return text.append(lost.count == 1 ? " (delete this line to join it to the section above)"
                                       : " (delete this line to join them to the section above)");
}

namespace {

// The fix for records that no section holds.
std::string side_marker_fix(const lost_records &lost)
{
    return lost.count == 1 ? " (a side marker before it opens its section)"
                           : " (a side marker before them opens their section)";
}

}  // namespace

std::string lost_records_warning(warning_kind kind, std::string_view subject, const lost_records &lost,
                                 bool ended_section)
{
    const std::string_view text = warning_text(kind);
    const std::string what = lost.count == 0 ? std::string(NO_RECORD_IN_SECTION) : records_not_converted(lost);
    switch (kind) {
    case warning_kind::utf8_byte_order_mark:
        return std::string(text) + quoted(subject) + " hides the marker: " +
               (subject == MARK_END ? std::string("the lines after it are read on") : what) +
               " (save the file without one)";
    case warning_kind::section_end_no_marker:
        return ended_section ? quoted(subject) + std::string(text) + what
                             : quoted(subject) + " is no marker, and no section is open after it: " + what +
                                   side_marker_fix(lost);
    case warning_kind::outside_sections:
        return std::string(text) + what + side_marker_fix(lost);
    case warning_kind::after_ctrl_z:
    case warning_kind::after_end_marker:
        return std::string(text) + what;
    case warning_kind::utf16:
        return lost.count == 0 ? std::string(text) : std::string(text) + ": " + records_not_converted(lost);
    default:
        return std::string(text);
    }
}

std::string lone_carriage_return_warning(const std::vector<std::string_view> &lost)
{
    std::string text(LONE_CR);
    if (lost.empty())
        return std::string(warning_text(warning_kind::lone_carriage_return));
    text.append(lost.size() == 1 ? ", and the record " : ", and the records ");
    // The first few named, and how many more.
    constexpr std::size_t NAMED = 4;
    const std::size_t named = lost.size() > NAMED ? NAMED - 1 : lost.size();
    for (std::size_t i = 0; i < named; ++i)
        text.append(i == 0 ? "" : i + 1 == lost.size() ? " and " : ", ").append(quoted(lost[i]));
    if (named < lost.size())
        text.append(" and ").append(std::to_string(lost.size() - named)).append(" more");
    return text.append(lost.size() == 1 ? " run into this line is not converted"
                                        : " run into this line are not converted")
        .append("; ").append(SAVE_WITH_LINE_ENDS);
}

std::string no_end_marker_warning(bool last_record_unended)
{
    if (!last_record_unended)
        return std::string(warning_text(warning_kind::no_end_marker));
    return "the file ends without " + quoted(MARK_END) +
           " and its last line without a line end, whose record was converted as it stands: was it cut short?";
}

namespace {

// What the first warning that told records not converted says kept the
// file from placing anything.
std::string cause_of_loss(const loss_told &loss)
{
    const std::string on_line = " on line " + std::to_string(loss.line_no);
    switch (loss.kind) {
    case warning_kind::near_marker:
        return quoted(loss.subject) + on_line + " is no marker";
    case warning_kind::utf8_byte_order_mark:
        return "the byte order mark" + on_line + " hides the marker after it";
    case warning_kind::top_not_opened:
    case warning_kind::bottom_not_opened:
        return "its records follow a side marker that opens nothing where it stands";
    case warning_kind::section_end_no_marker:
        return quoted(loss.subject) + on_line + " is no marker, and its records follow it outside sections";
    case warning_kind::after_end_marker:
        return "a line beginning with " + quoted(MARK_END) +
               (loss.section ? on_line + " ends the conversion before its records"
                             : std::string(" ends the conversion before any section"));
    case warning_kind::after_ctrl_z:
        return "a Ctrl-Z" + on_line + " ends the input before its records";
    default:
        break;
    }
    if (!loss.section)
        return "it has no line beginning with " + quoted(MARK_TOP) + " or " + quoted(MARK_BOTTOM);
    return "its records stand before any side marker";
}

}  // namespace

std::string near_end_instead_warning(std::string_view shown, unsigned long line_no)
{
    return "the file ends without " + quoted(MARK_END) + ": " + quoted(shown) + " on line " + std::to_string(line_no) +
           " is no end marker (markers are upper case and begin the line)";
}

std::string no_records_warning(no_records_cause cause, const loss_told &loss)
{
    std::string text(warning_text(warning_kind::no_records));
    switch (cause) {
    case no_records_cause::utf16:
        return text.append(UTF16_FILE).append(", and ").append(READS_8_BIT);
    case no_records_cause::lone_carriage_return:
        return text.append("its lines end in a carriage return alone, so they run together");
    case no_records_cause::nul_byte:
        return text.append("it holds NUL bytes; is it 8-bit text?");
    case no_records_cause::records_lost:
        return text.append(cause_of_loss(loss));
    case no_records_cause::no_section:
        return text.append("it has no line beginning with ").append(quoted(MARK_TOP)).append(" or ").append(
            quoted(MARK_BOTTOM));
    case no_records_cause::no_record:
        break;
    }
    return text.append("its sections hold no record that gives a script line");
}

std::string count_of(unsigned long n, std::string_view one, std::string_view many)
{
    // Only 1 takes the singular, so 0 gives "0 warnings".
    return std::to_string(n).append(" ").append(n == 1 ? one : many);
}

std::string warnings_count(unsigned long n)
{
    return count_of(n, "warning", "warnings");
}

std::string not_shown_count(unsigned long n)
{
    return ", " + std::to_string(n) + " not shown";
}

std::string_view fraction_note()
{
    return "most coordinates have a fraction: the file looks like millimetres or inches with decimals, and zirk "
           "reads whole numbers; export it in the unit the script expects (for example micrometres)";
}

namespace {

// The text of bytes in quotes, cut past max bytes; with keep_utf8, the
// UTF-8 characters past ASCII are kept but for the C1 controls, and bytes
// that are no UTF-8 escaped.
std::string quote(std::string_view bytes, std::size_t max, bool keep_utf8)
{
    std::string text = "\"";
    // The limit counts bytes read, not characters written: escapes make the result longer than
    // max, and so do the quotes and the dots.
    for (std::size_t i = 0; i < bytes.size() && i < max; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F in UTF-8.
        const bool c1_control = b == 0xc2 && i + 1 < bytes.size() &&
                                static_cast<unsigned char>(bytes[i + 1]) >= 0x80 &&
                                static_cast<unsigned char>(bytes[i + 1]) <= 0x9f;
        // A length of 0 sends a byte past ASCII to be escaped. It stays 0 without keep_utf8 and
        // for C1 controls, which a terminal may obey even though they are valid UTF-8.
        const std::size_t length = keep_utf8 && b >= 0x80 && !c1_control ? utf8_length(bytes, i) : 0;
        // These two come before the branch for printable bytes, which would otherwise let them
        // through bare: a quote could then seem to end the text, and a backslash in the file could
        // pass for an escape written here.
        if (b == '"' || b == '\\')
            text.append(1, '\\').append(1, static_cast<char>(b));
        else if (b == '\t')
            text.append("\\t");
        else if (b < 0x80 && !is_shown_escaped(static_cast<char>(b)))
            text.append(1, static_cast<char>(b));
        else if (length != 0) {
            // The character is copied whole and i moves to its last byte, from where the loop's
            // own step goes on. One that begins before max is thus kept whole even if it ends past
            // it.
            text.append(bytes.substr(i, length));
            i += length - 1;
        } else if (keep_utf8 && c1_control) {
            // Both bytes of the control are escaped here, and the ++i takes the second, so the
            // loop does not see it again.
            append_hex_escape(text, "\\x", b);
            append_hex_escape(text, "\\x", static_cast<unsigned char>(bytes[++i]));
        } else
            append_hex_escape(text, "\\x", b);
    }
    // The dots go inside the closing quote and only when bytes were left out: 40 bytes with a max
    // of 40 are shown without them, 41 with them.
    if (bytes.size() > max)
        text.append("...");
    return text.append("\"");
}

}  // namespace

std::string quoted(std::string_view bytes)
{
    // Without keep_utf8 every byte past ASCII is escaped singly, so a cut in the middle of a UTF-8
    // character leaves no broken character in the output.
    return quote(bytes, QUOTE_MAX, false);
}

std::string quoted_name(std::string_view name)
{
    // The name's own size as the limit means that it is never cut, so the user can tell apart long
    // paths that differ only at their end.
    return quote(name, name.size(), true);
}
