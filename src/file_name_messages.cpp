// The messages that name a file, and the look at the name's folder and
// its neighbours that tells what is wrong with a name.
#include "file_name_messages.h"

#include <cerrno>

#include "command_line.h"
#include "platform.h"
#include "warning_texts.h"

namespace {

constexpr const char *READ_ONLY_OUTPUT = " is read-only, and zirk keeps it: make it writable to replace it";
constexpr const char *NOT_AN_OPTION = "no such file, and no option of zirk";

// What is wrong with the folder of an output or of the placement file,
// where the name's folder is missing or no folder; "" otherwise.
std::string folder_trouble(const std::string &name)
{
    std::string folder, base;
    split_path(name, folder, base);
    if (folder.empty())
        return {};
    if (folder.size() > 1)
        folder.pop_back();  // the separator
    file_facts facts;
    if (facts_of_name(folder, facts) != 0)
        return "the folder " + quoted_as_typed(folder) + " does not exist";
    if (facts.type != file_type::directory)
        return quoted_as_typed(folder) + " is no folder";
    return {};
}

// Why a new file of that name cannot be made where its folder exists.
std::string no_new_file(const std::string &name)
{
    std::string folder, base;
    split_path(name, folder, base);
    if (folder.size() > 1)
        folder.pop_back();  // the separator
    return "no new file may be made in " + (folder.empty() ? std::string("the current folder")
                                                             : "the folder " + quoted_as_typed(folder));
}

// A name as a shell takes it as one word, whatever its characters, and
// as no option of the command it is given to.
std::string shell_word(std::string_view name)
{
#ifdef _WIN32
    return std::string("\"").append(name).append("\"");
#else
    std::string word = name.starts_with('-') ? "'./" : "'";
    for (const char byte : name)
        word += byte == '\'' ? std::string("'\\''") : std::string(1, byte);
    return word + "'";
#endif
}

// The command that puts the backup back over the file name.
std::string restore_command(const std::string &backup, const char *name)
{
#ifdef _WIN32
    const char *copy = "copy /y ";
#else
    const char *copy = "cp ";
#endif
    return copy + shell_word(backup) + " " + shell_word(name);
}

}  // namespace

std::string about(std::string_view name, std::string_view what)
{
    return quoted_as_typed(name).append(": ").append(what);
}

std::string about_output(const char *name, int error, const char *role)
{
    const std::string trouble = error == ENOENT || error == ENOTDIR ? folder_trouble(name) : std::string();
    if (!trouble.empty())
        return about(name, trouble);
    // The two lines before give only "Permission denied": say that it is
    // the file's own mode that keeps it, and that it is kept.
    file_facts facts;
    if ((error == EACCES || error == EPERM) && facts_of_name(name, facts) == 0 &&
        facts.type == file_type::regular && check_writable(name) != 0)
        return about(name, std::string(role) + READ_ONLY_OUTPUT);
    return about(name, role);
}

std::string about_input(const char *name, bool may_be_option)
{
    file_facts facts;
    if (facts_of_name(name, facts) != 0) {
        if (std::string_view(name) == "-")
            return about(name, "no such file: zirk reads a named file, not standard input; to convert standard "
                               "input, name it /dev/stdin (zirk /dev/stdin out.cmd)");
        if (const char *option = may_be_option ? option_meant(name) : nullptr)
            return about(name, std::string("no such file; did you mean ").append(option).append("?"));
        if (may_be_option && std::string_view(name).starts_with("--"))
            return about(name, std::string(NOT_AN_OPTION) + SEE_HELP);
        if (std::string trouble = folder_trouble(name); !trouble.empty())
            return about(name, trouble);
        std::string folder, base;
        split_path(name, folder, base);
        const std::string with_extension = std::string(name) + ".ins";
        if (base.find('.') == std::string::npos && facts_of_name(with_extension, facts) == 0)
            return about(name, "no such file; no extension is added: did you mean " + quoted_as_typed(with_extension) +
                                   "?");
    }
    return about(name, INPUT_ROLE);
}

std::string about_fault(const char *name, const output_file &out, const char *role)
{
    const output_error &error = out.error;
    const std::string previous = std::string("the previous") + (role + 3);  // "the previous script"
    const std::string restore = restore_command(error.backup, name);
    if (error.refusal == output_refusal::backup_left)
        return about(name, std::string(role) + ": a copy over it did not end, and " + previous +
                               " may be whole only in " + quoted_as_typed(error.backup) + ": if " + role +
                               " is not whole, restore it with " + restore + "; once it is, remove the backup");
    if (out.plan.way != output_way::copy_over || error.refusal == output_refusal::replaced_meanwhile) {
        // A new file beside the previous one failed, or its rename: the
        // previous file is as it was, and said so, as after a copy.
        const std::string kept = out.plan.way == output_way::replace && out.plan.exists && error.refusal == output_refusal::none
                                     ? "; " + previous + " is kept"
                                     : std::string();
        if (error.refusal != output_refusal::none)
            return about(name, role);
        if ((error.system == EACCES || error.system == EPERM) && !out.plan.exists)
            return about(name, no_new_file(name));
        return about_output(name, error.system, role) + kept;
    }
    // A copy over the previous file: the file the failing call was on,
    // then what became of the previous file.
    std::string line;
    switch (error.place) {
    case output_place::new_file:
        line = about(error.file, std::string("the new") + (role + 3) + "'s " + TEMPORARY_FOLDER_ROLE) + "\nzirk: " +
               quoted_as_typed(name) + ": ";
        break;
    case output_place::backup:
        line = about(error.file, "the backup of " + previous + ", made before the copy over it") + "\nzirk: " +
               quoted_as_typed(name) + ": ";
        break;
    case output_place::target:
        line = about(name, std::string(role) + (error.previous == previous_state::damaged ? " " : "; "));
        break;
    }
    switch (error.previous) {
    case previous_state::kept:
        return line.append(error.place == output_place::target ? "" : role + std::string("; "))
            .append(previous)
            .append(" is kept");
    case previous_state::restored:
        return line.append(error.place == output_place::target ? "" : role + std::string("; "))
            .append(previous)
            .append(" was restored");
    case previous_state::damaged:
    case previous_state::unknown:
        break;
    }
    return line.append(error.place == output_place::target ? "" : role + std::string(" "))
        .append("is damaged: ")
        .append(previous)
        .append(" is kept in ")
        .append(quoted_as_typed(error.backup))
        .append(": restore it with ")
        .append(restore)
        .append(", then remove the backup");
}

std::string about_backup_not_removed(const char *name, const output_file &out, const char *role)
{
    return about(out.backup_not_removed, "the backup of the previous" + std::string(role + 3) +
                                             ", which could not be removed: " + quoted_as_typed(name) + ", " + role +
                                             ", is whole; remove the backup");
}

std::string about_stale_backup(const char *name, const output_file &out, const char *role)
{
    return about(out.stale_backup, "a backup left by a copy over a file that no longer exists, which had the number "
                                   "of " + quoted_as_typed(name) + ", " + role +
                                       "; it is not the new file's, stops no run and may be removed");
}

// What was probably meant by a command line whose output is a placement
// file: two placement files, each to be converted, or the names swapped.
std::string placement_file_hint(const char *in_name, const char *out_name, const char *role_of_out)
{
    const std::string role = std::string(role_of_out) + "; ";
    if (is_placement_file(in_name))
        return about(out_name, role + "to convert both placement files, run zirk " + shown_name(in_name) +
                                   ", then zirk " + shown_name(out_name));
    return about(out_name, role + "the names the other way round? zirk " + shown_name(out_name) + " " +
                               shown_name(in_name));
}
