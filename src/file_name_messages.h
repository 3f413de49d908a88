// The messages that name a file: the name as the console shows it, and the
// line after a failure that says which file it was about and, where that
// can be told, what is wrong with the name.
#pragma once

#include <string>
#include <string_view>

#include "output_files.h"
#include "shown_names.h"

// What each file is to the user, where nothing more can be told.
inline constexpr const char *INPUT_ROLE = "the placement file";
inline constexpr const char *SCRIPT_ROLE = "the script";
inline constexpr const char *PICTURE_ROLE = "the picture";
inline constexpr const char *TEMPORARY_FOLDER_ROLE = "temporary folder (TMPDIR)";

// The line after a failure that names its file: "NAME": WHAT, the name
// quoted as typed.
std::string about(std::string_view name, std::string_view what);

// The line that names an output that cannot be made, for the errno its
// opening gave, and why where that can be told.
std::string about_output(const char *name, int error, const char *role);

// The line that names a placement file that cannot be opened, with the
// name the user may have meant where it is no file: an option too, unless
// the name was given after "--".
std::string about_input(const char *name, bool may_be_option);

// The line that names where the failure of an opened, written or
// committed output lies: the output, its folder where no new file may be
// made in it, the temporary folder, or the backup of the previous file;
// after a failure on a copy over the previous file, what became of that
// one, and where its backup is left, the command that restores it. role is
// "the script" or "the picture", and the previous one is named after it.
std::string about_fault(const char *name, const output_file &out, const char *role);

// The line after a copy over the previous file that ended whole, where
// its backup could not be removed: the backup named, as it would stop the
// next run on the file, and the user told to remove it.
std::string about_backup_not_removed(const char *name, const output_file &out, const char *role);

// The line naming a backup found under the output's name that a copy over
// another, earlier file left (out.stale_backup).
std::string about_stale_backup(const char *name, const output_file &out, const char *role);

// What was probably meant by a command line whose output is a placement
// file: two placement files, each to be converted, or the names swapped.
std::string placement_file_hint(const char *in_name, const char *out_name, const char *role_of_out);
