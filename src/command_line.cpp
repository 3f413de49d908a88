// Reading the command line: the table of options, the names around them,
// and the hints for an argument that looks like a mistyped option.
#include "command_line.h"

#include <algorithm>

#include "shown_names.h"
#include "warning_texts.h"

namespace {

constexpr const char *NO_PREVIEW_NAME = "--preview needs the picture's file name after it";
constexpr const char *NO_OPTION = " is no option of zirk";
constexpr const char *NAME_AFTER_END = "a name that begins with \"-\" is given after \"--\"";
constexpr const char *LEFT_OUT = " are left out: with more than two names the script goes to ";

enum class option { strict, preview, quiet, help, version, end_of_options };

struct option_name {
    std::string_view name;
    option what;
};

// Every option by each of its names.
constexpr option_name OPTIONS[] = {
    {"--strict", option::strict}, {"--preview", option::preview}, {"-q", option::quiet},
    {"--quiet", option::quiet},   {"--help", option::help},       {"--version", option::version},
    {"--", option::end_of_options},
};

// The option's first name in the table.
const option_name *named(option what)
{
    return &*std::find_if(std::begin(OPTIONS), std::end(OPTIONS), [what](const option_name &o) { return o.what == what; });
}

// A long option's name, "--" and a word.
constexpr bool is_long(const option_name &o)
{
    return o.name.size() > 2 && o.name.starts_with("--");
}

// Whether no two long options begin with the same two letters, so that a
// shortening, two letters or more, names one option at most. An option
// that broke this would need a shortening it shares refused as ambiguous.
constexpr bool shortenings_are_unambiguous()
{
    for (const option_name &a : OPTIONS)
        for (const option_name &b : OPTIONS)
            if (&a != &b && is_long(a) && is_long(b) && a.name.substr(0, 4) == b.name.substr(0, 4))
                return false;
    return true;
}
static_assert(shortenings_are_unambiguous());

// What an argument is as an option: none or one; and the value after "=",
// if any.
struct option_reading {
    const option_name *given = nullptr;
    bool has_value = false;
    std::string_view value;
};

option_reading read_option(std::string_view arg)
{
    option_reading reading;
    if (arg.size() >= 2 && arg.find_first_not_of('q', 1) == std::string_view::npos && arg[0] == '-') {
        reading.given = named(option::quiet);  // -q, -qq: the one short option, given once or more
        return reading;
    }
    if (arg == "--")
        reading.given = named(option::end_of_options);
    if (reading.given || !arg.starts_with("--"))
        return reading;
    std::string_view key = arg;
    if (const std::size_t equals = arg.find('='); equals != std::string_view::npos) {
        key = arg.substr(0, equals);
        reading.has_value = true;
        reading.value = arg.substr(equals + 1);
    }
    // A single letter after "--" reads more like a short option with a
    // dash too many than a shortening.
    if (key.size() < 4)
        return reading;
    for (const option_name &o : OPTIONS)
        if (is_long(o) && o.name.starts_with(key))
            reading.given = &o;
    return reading;
}

// Turns an argument's letters to lower case.
std::string lower_case(std::string_view arg)
{
    std::string word;
    for (char c : arg)
        word += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return word;
}

// How many letters must be put in, taken out, changed or swapped with
// their neighbour to turn a into b.
std::size_t edits_between(std::string_view a, std::string_view b)
{
    // d[i][j]: from a's first i letters to b's first j.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// Whether the name asks for the script by an option, as other programs
// do: -o, --output.
bool asks_for_output(std::string_view name)
{
    const std::string word = lower_case(name.substr(name.find_first_not_of('-') == std::string_view::npos
                                                        ? name.size()
                                                        : name.find_first_not_of('-')));
    return word == "o" || word.starts_with("out");
}

// Why a name after the first, given before "--" and beginning with "-",
// makes the line unusable, with what was most likely meant. next is the
// name after it, or none.
std::string misplaced_option(std::string_view name, const char *in_name, const char *next)
{
    std::string why = quoted_as_typed(name).append(NO_OPTION);
    if (asks_for_output(name))
        return why.append(": the script's name follows the placement file's, as in zirk ")
            .append(shown_name(in_name))
            .append(" ")
            .append(next ? shown_name(next) : std::string("output.cmd"));
    if (const char *option = option_meant(name))
        return why.append(": did you mean ").append(option).append("? (").append(NAME_AFTER_END).append(")");
    return why.append(" (see zirk --help; ").append(NAME_AFTER_END).append(")");
}

// Why the first name, given before "--" and beginning with "-", makes the
// line unusable when it is no option and none is meant: the options
// named. A name that an option may have meant is read as a placement
// file, whose failure to open says which.
std::string unknown_first_option(std::string_view name)
{
    return quoted_name(name).append(": no such option; zirk's options are --strict, --preview FILE, -q (--quiet), "
                                    "--help and --version (")
        .append(NAME_AFTER_END)
        .append(")");
}

// Joins quoted names: "a", "b" and "c".
std::string listed(const std::vector<const char *> &names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text.append(i == 0 ? "" : i + 1 == names.size() ? " and " : ", ").append(quoted_as_typed(names[i]));
    return text;
}

}  // namespace

command_line parse_arguments(int argc, char **argv)
{
    command_line line;
    std::vector<const char *> names;
    std::vector<bool> before_end;  // each name: given before "--"?
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const option_reading reading = options_ended ? option_reading{} : read_option(argv[i]);
        if (!reading.given) {
            names.push_back(argv[i]);
            before_end.push_back(!options_ended);
            continue;
        }
        const option what = reading.given->what;
        if (reading.has_value && what != option::preview) {
            line.usage_error = quoted_as_typed(argv[i]) + ": " + std::string(reading.given->name) + " takes no value" +
                               SEE_HELP;
            return line;
        }
        switch (what) {
        case option::end_of_options:
            options_ended = true;
            continue;
        case option::help:
        case option::version:
            (what == option::help ? line.help : line.version) = true;
            return line;
        case option::strict:
            line.strict = true;
            continue;
        case option::quiet:
            line.quiet = true;
            continue;
        case option::preview:
            break;
        }
        // --preview and its picture's name, joined by "=" or the next argument
        const char *picture = nullptr;
        if (reading.has_value)
            picture = reading.value.empty() ? nullptr : reading.value.data();  // the end of argv[i]
        else if (++i < argc && !read_option(argv[i]).given && !std::string_view(argv[i]).starts_with("--"))
            picture = argv[i];
        if (!picture) {
            line.usage_error = std::string(NO_PREVIEW_NAME) + SEE_HELP;
            return line;
        }
        if (line.preview_name && std::string_view(line.preview_name) != picture) {
            line.usage_error = "--preview is given twice, as " + quoted_as_typed(line.preview_name) + " and as " +
                               quoted_as_typed(picture) + ": give it once";
            return line;
        }
        line.preview_name = picture;
    }
    if (!names.empty()) {
        line.in_name = names[0];
        line.in_name_after_end = !before_end[0];
    }
    // The first name, an option of other programs for the script (its
    // name and the placement file's after it) or an unknown option.
    if (!names.empty() && before_end[0] && names[0][0] == '-' && names[0][1] != '\0') {
        if (asks_for_output(names[0])) {
            line.usage_error = misplaced_option(names[0], names.size() > 2 ? names[2] : "board.ins",
                                                names.size() > 1 ? names[1] : nullptr);
            return line;
        }
        if (!option_meant(names[0])) {
            line.usage_error = unknown_first_option(names[0]);
            return line;
        }
    }
    for (std::size_t n = 1; n < names.size(); ++n)
        if (before_end[n] && names[n][0] == '-') {
            line.usage_error = misplaced_option(names[n], line.in_name, n + 1 < names.size() ? names[n + 1] : nullptr);
            return line;
        }
    if (names.size() == 2)
        line.out_name = names[1];
    if (names.size() > 2)
        line.left_out.assign(names.begin() + 1, names.end());
    return line;
}

const char *option_meant(std::string_view arg)
{
    if (arg == "-?" || arg == "/?" || arg == "-h" || arg == "/h")
        return "--help";
    if (arg == "-V" || arg == "-v")
        return "--version";
    if (const std::size_t equals = arg.find('='); equals != std::string_view::npos)
        arg = arg.substr(0, equals);  // the option of --option=VALUE
    const std::size_t dashes = arg.find_first_not_of('-');
    if (dashes == 0 || dashes == std::string_view::npos)
        return nullptr;
    const std::string word = lower_case(arg.substr(dashes));
    if (word.size() == 1) {
        // A letter: the short option, or the long option it begins.
        if (word == "q")
            return "-q";
        for (const option_name &o : OPTIONS)
            if (is_long(o) && o.name[2] == word[0])
                return o.name.data();
        return nullptr;
    }
    for (const option_name &o : OPTIONS) {
        if (!is_long(o))
            continue;
        const std::string_view name = o.name.substr(2);
        if ((word.size() >= 3 && name.starts_with(word)) || edits_between(word, name) <= (name.size() > 4 ? 2u : 1u))
            return o.name.data();
    }
    return nullptr;
}

std::string command_line_warning(const command_line &line)
{
    if (line.left_out.empty())
        return {};
    return listed(line.left_out).append(LEFT_OUT).append(DEFAULT_OUT_NAME);
}
