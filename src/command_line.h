// The command line: what a run is asked for, read from the arguments, and
// the option a mistyped argument most likely meant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The script's name when the command line gives none.
inline constexpr const char *DEFAULT_OUT_NAME = "zirk.cmd";
// Ends the messages about a command line that cannot be used.
inline constexpr const char *SEE_HELP = " (see zirk --help)";

// What the command line asks for.
struct command_line {
    bool strict = false, quiet = false, help = false, version = false;
    const char *preview_name = nullptr;
    const char *in_name = nullptr;   // none when no name is given
    bool in_name_after_end = false;  // the placement file's name given after "--"
    const char *out_name = DEFAULT_OUT_NAME;
    std::vector<const char *> left_out;  // the names past the script's, ignored
    std::string usage_error;             // why the line cannot be used, or ""
};

// Before "--", an argument is an option when it is one's name, a long
// option's name shortened to two letters or more that begin no other's,
// "--preview=FILE", or "-q" with more q's; every other argument, and every
// one after "--", is a name. A name after the first that begins with "-"
// before "--" makes the line unusable: it was most likely meant as an
// option. So does a first one but "-", unless it may be a misspelt option
// (option_meant), which is then read as the placement file's name.
// --help and --version end the reading.
command_line parse_arguments(int argc, char **argv);

// The option a name that is no file may have meant, or none: a spelling
// of help or version from other systems, or an option but for letter
// case, a dash, a letter or two, two letters swapped, or its end.
const char *option_meant(std::string_view arg);

// The warning about the command line, without its "zirk: warning: ", or
// "" when there is none: the names past the script's, which are ignored.
std::string command_line_warning(const command_line &line);
