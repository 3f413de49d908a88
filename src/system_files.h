// What run control needs of the system's files beyond open, read, write
// and close, where POSIX systems and Windows differ.
#pragma once

#include <string>

// File names are UTF-8 throughout. On Windows, where the command line and
// the file system are UTF-16, the arguments are taken as they were typed
// and every name is opened as given, whatever its characters.

// Replaces argc and argv with the command line in UTF-8 where the system
// gives it otherwise, and makes the console show UTF-8.
void take_arguments(int &argc, char **&argv);

// Opens name as open does.
int open_file(const char *name, int flags, int mode = 0);

// True when name leads to the open file fd: the same name, another path,
// a symbolic or a hard link.
bool is_same_file(int fd, const char *name);

// True when name is a directory. Windows refuses to open one with a text
// of its own; the message says what the user needs to know.
bool is_directory(const char *name);

// The script while it is written. A script that is, or will be, a regular
// file is written to a new file beside it, named .NAME.XXXXXX after it,
// which takes its place whole when it is complete: under the script's
// name there is always the previous script or the new one, complete. A
// script that is no regular file (a FIFO, a terminal, a device), or one
// beside which no new file can be made, is written in place.
struct script_file {
    int fd = -1;
    std::string target;  // the file the new one replaces: the name, or the file a link leads to
    std::string temp;    // the new file, while it exists; empty when written in place
};

// Opens the script under name for writing. Returns false, with errno set,
// when it cannot.
bool open_script(const char *name, script_file &script);

// Closes the script and, when it was written beside its place, puts it in
// place. Returns false, with errno set, when either fails; the new file is
// then discarded.
bool commit_script(script_file &script);

// Drops what was written: the new file is removed and the previous script
// left as it was; a regular script written in place is emptied and removed,
// so that a short script is never taken for a complete one.
void discard_script(script_file &script);

// A file size limit is to show as a failed write, not end the process
// mid-line, and a closed standard output is to fail its writes rather than
// end the run, where the system has such signals. Interrupts and hang-ups
// remove the new script before the process ends as the signal would end it.
void set_signals();
