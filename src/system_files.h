// What run control needs of the system's files beyond open, read, write
// and close, where POSIX systems and Windows differ.
#pragma once

// True when name leads to the open file fd: the same name, another path,
// a symbolic or a hard link.
bool is_same_file(int fd, const char *name);

// True when name is a directory. Windows refuses to open one with a text
// of its own; the message says what the user needs to know.
bool is_directory(const char *name);

// Empties the script open on fd (or, when fd is -1, already closed, by its
// name), closes it, and removes name when name is the script itself and
// not a symbolic link to it: a short script must never be taken for a
// complete one, through whichever name it is found.
void discard_script(int fd, const char *name);

// A file size limit is to show as a failed write, not end the process
// mid-line, where the system has such a signal.
void report_file_size_limit_as_write_error();
