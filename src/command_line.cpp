// Reading the command line: the table of options, the names around them,
// and the hints for an argument that looks like a mistyped option.
#include "command_line.h"

#include <algorithm>

#include "platform.h"
#include "warning_texts.h"

namespace {

constexpr const char *NO_PREVIEW_NAME = "--preview needs the picture's file name after it";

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

// The option an argument is exactly, or none.
const option_name *option_named(std::string_view arg)
{
    for (const option_name &o : OPTIONS)
        if (arg == o.name)
            return &o;
    return nullptr;
}

// How many letters must be put in, taken out or changed to turn a into b.
std::size_t edits_between(std::string_view a, std::string_view b)
{
    std::vector<std::size_t> row(b.size() + 1);  // from a's first i letters to b's first j
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Why a script's name given before "--" is a usage error, or "": a name
// that looks like an option and is no file was most likely meant as one.
std::string misspelt_option(std::string_view name)
{
    file_facts facts;
    if (name.size() < 2 || !name.starts_with('-') || facts_of_name(std::string(name), facts) == 0)
        return {};
    std::string why = quoted_name(name).append(" is no option of zirk");
    if (const char *option = option_meant(name))
        why.append(": did you mean ").append(option).append("?");
    return why.append(" (a script of that name is given after \"--\")");
}

}  // namespace

command_line parse_arguments(int argc, char **argv)
{
    command_line line;
    std::vector<const char *> names;
    bool options_ended = false;
    bool script_before_end = false;  // the script's name, given before "--"?
    for (int i = 1; i < argc; ++i) {
        const option_name *given = options_ended ? nullptr : option_named(argv[i]);
        if (!given) {
            names.push_back(argv[i]);
            if (names.size() == 2)
                script_before_end = !options_ended;
            continue;
        }
        switch (given->what) {
        case option::end_of_options:
            options_ended = true;
            continue;
        case option::help:
        case option::version:
            (given->what == option::help ? line.help : line.version) = true;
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
        // --preview and its picture's name
        if (++i == argc || option_named(argv[i]) || std::string_view(argv[i]).starts_with("--")) {
            line.usage_error = std::string(NO_PREVIEW_NAME) + SEE_HELP;
            return line;
        }
        if (line.preview_name && std::string_view(line.preview_name) != argv[i]) {
            line.usage_error = "--preview is given twice, as " + quoted_name(line.preview_name) + " and as " +
                               quoted_name(argv[i]) + ": give it once";
            return line;
        }
        line.preview_name = argv[i];
    }
    if (!names.empty())
        line.in_name = names[0];
    if (names.size() == 2)
        line.out_name = names[1];
    if (names.size() == 2 && script_before_end)
        line.usage_error = misspelt_option(line.out_name);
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
        if (const option_name *given = option_named(arg.substr(0, equals)))
            return given->name.data();  // --preview=FILE for --preview FILE
    const std::size_t dashes = arg.find_first_not_of('-');
    if (dashes == 0 || dashes == std::string_view::npos)
        return nullptr;
    std::string word;
    for (char c : arg.substr(dashes))
        word += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (word.size() < 3)
        return nullptr;
    for (const option_name &o : OPTIONS) {
        if (!o.name.starts_with("--") || o.name.size() == 2)
            continue;  // a short name, or the end of the options
        const std::string_view name = o.name.substr(2);
        if (name.starts_with(word) || edits_between(word, name) <= (name.size() > 4 ? 2u : 1u))
            return o.name.data();
    }
    return nullptr;
}
