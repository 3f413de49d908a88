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
    const char *out_name = DEFAULT_OUT_NAME;
    std::vector<const char *> left_out;  // the names past the script's, ignored
    std::string usage_error;             // why the line cannot be used, or ""
};

// An argument that is exactly an option is the option wherever it stands
// before "--"; every other argument, and every one after "--", is a name.
// --help and --version end the reading.
command_line parse_arguments(int argc, char **argv);

// The option a name that is no file may have meant, or none: a spelling
// of help or version from other systems, or an option but for letter
// case, a letter or two, or its end.
const char *option_meant(std::string_view arg);
