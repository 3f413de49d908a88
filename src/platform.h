// What zirk needs of the system beyond the C++ library, where POSIX
// systems and Windows differ: the primitives of the outputs' life (files
// by identity, links, new files, replacing, copying over), the command
// line and the standard streams, and the signals. platform-posix.cpp and
// platform-win32.cpp each give all of it; CMake builds the one for the
// system.
//
// File names are UTF-8 throughout. On Windows, where the command line and
// the file system are UTF-16, the arguments are taken as they were typed
// and every name is opened as given, whatever its characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "side_thread.h"

// At start, before any file is opened: each of descriptors 0 to 2 that is
// closed is opened on the null device, so that no file the run opens can
// take its place and receive what is meant for the console.
void open_missing_standard_streams();

// Replaces argc and argv with the command line in UTF-8 where the system
// gives it otherwise, and makes the console show UTF-8.
void take_arguments(int &argc, char **&argv);

// Opens the placement file for reading, its bytes as they are. Returns the
// descriptor, or -1 with errno set.
int open_input(const char *name);

// A file as the system knows it, whatever name or link it is reached by.
struct file_id {
    std::uint64_t device = 0, index = 0;
    friend bool operator==(const file_id &, const file_id &) = default;
};

enum class file_type {
    regular,
    directory,
    device,  // a FIFO, socket, terminal or other device: written as it is
};

struct file_facts {
    file_type type = file_type::regular;
    file_id id;
    std::uint32_t owner = 0;  // POSIX: the owner's user id
    std::uint32_t group = 0;  // POSIX: the group's id
    std::uint32_t mode = 0;   // POSIX: the permission bits
    std::uint64_t size = 0;   // a regular file's, in bytes
    std::int64_t modified = 0;  // when its bytes last changed, in ns since 1970
};

// When the open file was made, in ns since 1970, where the system keeps
// that (statx's birth time); false where it does not (Windows here).
bool birth_of_open_file(int fd, std::int64_t &born);

// Sets when the open file's bytes last changed, to ns since 1970.
// Returns 0 or the errno.
int set_modified_time(int fd, std::int64_t when);

// What name leads to, its links followed as the system follows them.
// Returns 0, or the errno why there is nothing to look at (ENOENT for a
// name that leads to no file).
int facts_of_name(const std::string &name, file_facts &facts);

// The same for an open file.
int facts_of_open_file(int fd, file_facts &facts);

// Where name leads through the symbolic links that end it, as the system
// itself would follow them for a writer: the file a new script replaces,
// or where a new one goes. Returns 0, or the system's errno: ELOOP for a
// chain too long or a loop, EACCES for a link the system refuses to follow
// (one in a sticky, world-writable folder owned by neither the user nor
// the folder's owner).
int follow_links(const std::string &name, std::string &target);

// The folder an output is made in, held so that files beside the target
// are made, renamed and removed by their own names whatever the length
// of the folder's path. path is "" for the current folder.
struct output_folder {
    std::string path;
    int fd = -1;  // POSIX: the folder, open
};

// Opens the folder of path. Returns 0 or errno.
int open_folder(const std::string &path, output_folder &folder);
void close_folder(output_folder &folder);

// The folder's identity, for telling whether two new names are one file.
int facts_of_folder(const output_folder &folder, file_facts &facts);

// Whether the run may write the existing file at target, as opening it
// for writing would tell: a read-only file is refused, not replaced, and
// so by root too, whom the system lets write any file: a file that none
// of its permission bits lets anyone write is refused to root as well.
// Returns 0 or errno.
int check_writable(const std::string &target);

// Whether the system lets a file of the run's be renamed over the file
// base of folder whose facts are given: a sticky folder keeps other users'
// files, and a file mounted over its name (a bind mount) stays.
bool may_rename_over(const output_folder &folder, const std::string &base, const file_facts &target);

// Whether the run may write into the existing file of folder whose facts
// are given, as the kernel's rule for regular files in sticky folders open
// to all has it: only a file of the user's or of the folder's owner.
bool may_write_into(const output_folder &folder, const file_facts &target);

// Splits path into its folder, with the separator that ends it ("" for
// the current folder), and the name in it.
void split_path(const std::string &path, std::string &folder, std::string &base);

// Whether two names of files in one folder name the same file.
bool same_name(const std::string &a, const std::string &b);

// Creates name in folder, which must not exist yet, open for reading and
// writing. A temporary one goes when it is closed, however the run ends.
// Returns 0, with fd set, or errno: EEXIST where the name is taken.
int create_exclusively(const output_folder &folder, const std::string &name, bool temporary, int &fd);

// Creates a file in folder that no name leads to, where the system can.
// Returns 0, with fd set, or errno.
int create_unnamed(const output_folder &folder, int &fd);

// The temporary folder: TMPDIR, else /tmp; on Windows the user's.
std::string temporary_folder();

// Where the backup of a file copied over is made: a folder that a reboot
// keeps, as the backup may be all there is of the file after a power cut:
// TMPDIR, else /var/tmp; on Windows the user's temporary folder.
std::string backup_folder();

// The folders every run looks in for a backup, whatever its TMPDIR: where
// backups are made without one, and where runs before made them (/var/tmp
// and /tmp); none beyond backup_folder() on Windows.
std::vector<std::string> backup_lookout_folders();

// Whether a file found where backups are kept may be taken for the backup
// of the file of, or for a note of one: the run's user's, root's, or that
// of a user who may write of anyway (its owner, anyone where of is open to
// all, its group's where the group may write it). Another user may have
// planted it in a folder open to all, to stop the runs or to have the user
// copy it over the script. Always on Windows, where the folder is the
// user's own.
bool may_trust_backup(const file_facts &found, const file_facts &of);

// Opens a file found where backups are kept (a backup, its partial copy or
// a note), for reading: in a folder open to all, another user may have put
// a symbolic link there, to a file of root's or to a terminal, or a FIFO
// that no read ever ends. No link is followed (ELOOP) and no open waits;
// whoever calls it takes the file only where the facts of what was opened
// say it is a regular one. Returns the descriptor, or -1 with errno set.
int open_kept_file(const std::string &name);

// The path as one from the root, so that it names the same file from any
// folder; unchanged where the current folder cannot be told.
std::string absolute_path(const std::string &path);

// A number no other process running now has, for names no other run takes.
std::uint64_t process_number();

// Gives the new file fd what users saw of the previous file at target:
// its permission bits, its owner or at least its group where the run may
// give them, its extended attributes and access lists where the file
// system has them. An owner and a group that the run may not give are no
// failure (the file becomes the user's, as any editor's would); returns 0,
// or the errno of a change that failed otherwise, the bits' above all.
int keep_what_users_see(int fd, const std::string &target);

// Gives a file made anew what opening a new file gives: 0666 less the
// umask. Returns 0 or errno.
int give_new_file_mode(int fd);

// Starts writing [offset, offset + size) of fd to the disk without
// waiting, so that little is left for the final sync; and waits until such
// a range is on the disk, so that what is not yet there stays bounded.
// Neither does anything where the system has no such call. Each returns 0
// or errno: an error of the disk that either reports is not told again by
// the final sync, so it fails the output.
int start_writeback(int fd, std::uint64_t offset, std::uint64_t size);
int wait_writeback(int fd, std::uint64_t offset, std::uint64_t size);
// Whether the system has such calls: where it has not, no thread is
// started only to make none.
bool can_start_writeback();

// Puts fd's data on the disk. Returns 0 or errno.
int sync_file(int fd);

// Puts the names in folder on the disk, so that a file made in it is
// found there after a power cut. Returns 0 or errno; nothing to do where
// the system keeps names on the disk itself.
int sync_folder(const output_folder &folder);

// Closes fd. Returns 0 or errno: a failed close may mean lost data.
int close_file(int fd);

// Puts the file named from in folder in place of to, whole, in one step.
// Returns 0 or errno.
int replace_in_folder(const output_folder &folder, const std::string &from, const std::string &to);

// Removes name in folder; what a signal handler may call. Returns 0 or
// errno (ENOENT where there is no such name).
int remove_in_folder(const output_folder &folder, const std::string &name);

// Opens an existing file for writing, nothing changed in it yet: a device,
// FIFO, socket or terminal written as it is.
// Returns 0, with fd set, or errno.
int open_for_writing(const std::string &name, int &fd);

// The descriptor a name stands for, where it names a stream of the run's
// rather than a file: /dev/stdout, /dev/stderr, /dev/fd/N and
// /proc/self/fd/N on Linux, standard output and error as they were when
// zirk started. Returns -1 for any other name.
int stream_named(const std::string &name);

// A second descriptor of the stream fd, the same open file with its
// offset and its append mode, for the run to write and close. Returns 0,
// with copy set, or errno (EBADF where fd is not open).
int share_stream(int fd, int &copy);

// Makes descriptor to (1 or 2) write where from does, or to the null
// device where from is -1; the stream it was stays for an output that
// names it.
void redirect_standard_stream(int from, int to);

// Opens an existing regular file to be copied over: for reading, so that
// it can be saved first, and for writing. Returns 0, with fd set, or errno.
int open_for_copy_over(const std::string &name, int &fd);

// Opens an existing file only to lock it while it is replaced. Returns 0,
// with fd set, or errno (EOPNOTSUPP where a file held open cannot be
// replaced).
int open_to_lock(const std::string &name, int &fd);

// Has the system drop what it caches of the regular file name, whose
// bytes stay as they are, where it can: a file that cannot be opened, or
// a system without the call, is left as it is. A file about to be
// replaced has its pages freed on a side thread so, rather than by the
// converting thread when it goes.
void drop_cached_pages(const std::string &name);
// Whether the system has the call: where it has not, no thread is started
// only to make none.
bool can_drop_cached_pages();

// Waits until no other run copies over the file fd or replaces it; held
// until fd is closed. Returns 0 or errno.
int lock_file(int fd);

// Takes the room of a file of size bytes for fd where the system can, so
// that the writes over what it holds cannot fail for want of room: a
// file size limit below size is refused, and blocks are reserved where
// the file system does that (a hole of a sparse file gets its blocks).
// The file may come out longer, up to size. Returns 0, or errno; a file
// system that reserves nothing is no failure.
int reserve_room(int fd, std::uint64_t size);

// Cuts or extends fd to size bytes. Returns 0 or errno.
int cut_file(int fd, std::uint64_t size);

// Reads or writes up to size bytes of fd at offset, whatever its own
// offset. Each returns how many, or -1 with errno set.
long read_at(int fd, char *bytes, std::size_t size, std::uint64_t offset);
long write_at(int fd, const char *bytes, std::size_t size, std::uint64_t offset);

// Reads up to size bytes from fd. Returns how many, 0 at the end, or -1
// with errno set.
long read_some(int fd, char *bytes, std::size_t size);

// Writes up to size bytes to fd. Returns how many, or -1 with errno set.
long write_some(int fd, const char *bytes, std::size_t size);

// Signals. The catchable signals that end a process by default remove the
// new files that are noted, then end the process as the signal would have
// ended it; a signal ignored when zirk started stays ignored. On POSIX
// systems their handlers are installed when the first new file is noted,
// as before that there is nothing to remove; catch_signals, at start,
// makes a file size limit show as a failed write, and a closed standard
// output fail its writes instead of ending the run.
void catch_signals();

// The longest name a file system gives a file, in bytes: the longest new
// file's name that the signal handler may have to remove.
inline constexpr std::size_t NAME_BYTES_MAX = 255;

// Notes, or forgets, the new file of slot (one for each output) for the
// signal handler to remove.
inline constexpr int NEW_FILE_SLOTS = 2;
void note_new_file(int slot, const output_folder &folder, const std::string &name);
void forget_new_file(int slot);

// Holds the catchable signals while a copy over a file is under way, and
// lets them through again once it is done.
void hold_signals();
void release_signals();

// Holds, around the start of a thread, the signals it must leave to the
// converting thread: all but the crash signals (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT and the like), which arise on the thread that faulted
// and must run the handler there, or the system would end the process
// without it and leave the new file behind. release_signals lets them
// through again on the calling thread.
void hold_signals_for_thread();

// What the program's side threads (the writer, the reader, the write-back
// thread) start between.
inline constexpr side_thread_signals SIDE_THREAD_SIGNALS = {.hold = hold_signals_for_thread,
                                                            .release = release_signals};
