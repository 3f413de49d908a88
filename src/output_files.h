// The life of an output file (the script, the picture): planned before
// anything is written, written whole to a new file, and put in place only
// when it is complete, so that under its name there is always the
// previous file or the new one, complete. A failure, a signal or a
// discarded output removes the new file and nothing else. Where the new
// file has to be copied over the previous one, that is saved first and
// put back if the copy fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform.h"
#include "writeback_thread.h"

// The copy over a script, and its backup, go in blocks of this many bytes.
inline constexpr std::size_t COPY_BLOCK_BYTES = std::size_t{1} << 16;

// A previous file of this many bytes or more that is replaced has its
// cached pages dropped while the new file is written, on the write-back
// thread, started for it at once, where the thread is asked for
// (ZIRK_WRITEBACK_THREAD_FROM). Otherwise the close after the rename
// frees them on the converting thread: 16 to 18 ms of a run on the bench's
// 96 MB script, against 5 to 7 ms with them dropped ahead, the file system
// freeing the file's blocks.
inline constexpr std::uint64_t DROP_PREVIOUS_PAGES_FROM = 8 << 20;

// How an output gets to its name.
enum class output_way {
    // A new file beside the target, named after it, synced and renamed
    // over it when complete.
    replace,
    // Where no new file may be made or renamed beside a regular target: a
    // new file in the temporary folder, copied over the target when
    // complete, the target saved to a backup beside that new file first,
    // with the signals held during the copy.
    copy_over,
    // A device, FIFO, socket or terminal, which is written as it is.
    in_place,
    // A stream of the run's named as a file (/dev/stdout, /dev/fd/N):
    // written to that descriptor, at its offset, in its append mode.
    stream,
};

// Where the trouble of an output lies, beyond the system's reason.
enum class output_fault {
    target,            // the output's own file or folder
    temporary_folder,  // the temporary folder, where a copy over is made first
    backup_left,       // a backup of the target from a copy that did not end
    replaced,          // another program replaced the target meanwhile
    restored,          // a copy over the target failed; the target was put back
    damaged,           // a copy over the target failed, and so did putting it back
};

// The errnos of troubles the system has no reason for.
inline constexpr int PLACEMENT_FILE = -1;      // the target holds a placement file's section
inline constexpr int REPLACED_MEANWHILE = -2;  // another program replaced the target meanwhile
inline constexpr int BACKUP_LEFT = -3;         // a backup of the target from a copy that did not end

// What an output will be, found out before anything is written.
struct output_plan {
    std::string name;    // as the user gave it
    std::string target;  // where its links lead: the file replaced, or made
    output_way way = output_way::replace;
    bool exists = false;
    file_facts facts;    // the target's, when it exists
    file_id folder;      // the target's folder, for an output made anew
    std::string base;    // the target's name in its folder
    bool may_copy_over = true;  // whether the existing target may be written into
    int stream_fd = -1;  // stream: the descriptor
};

// Plans the output under name. Returns 0, or the errno why it cannot be
// written: a missing folder, a folder, a read-only file, a link loop, an
// empty name, PLACEMENT_FILE.
int plan_output(const std::string &name, output_plan &plan);

// Whether the regular file name holds, in its first PLACEMENT_LOOK_BYTES
// bytes, a line that opens a section of a placement file.
inline constexpr std::size_t PLACEMENT_LOOK_BYTES = 4096;
bool holds_placement_section(const std::string &name);

// Whether two planned outputs are one file: the same file where the target
// exists, by whatever name or link; the same name in the same folder where
// it is made anew.
bool same_output(const output_plan &a, const output_plan &b);

// Whether the planned output is the file the facts are of.
bool output_is(const output_plan &plan, const file_facts &file);

// An output while it is written.
struct output_file {
    output_plan plan;
    int slot = 0;            // its place among the new files a signal removes
    int fd = -1;             // where the bytes go
    output_folder folder;    // replace: the target's folder
    std::string new_name;    // replace: the new file's name in it, while it exists
    int target_fd = -1;      // copy_over: the target, held open for the copy
    std::uint64_t written = 0;
    output_fault fault = output_fault::target;  // where a failure lies
    std::string backup;      // damaged: the backup of the previous file
    // replace: what was handed to the disk, where no thread does that;
    // the thread that does, where ZIRK_WRITEBACK_THREAD_FROM asks for one.
    writeback_progress writeback;
    std::unique_ptr<writeback_thread> writeback_on_thread;
};

// The text of a reason: the system's for an errno, or zirk's own.
const char *reason_text(int error);

// Opens the new file of a planned output. Returns 0 or errno (out.fault
// says where); nothing is left behind on failure.
int open_output(const output_plan &plan, int slot, output_file &out);

// Writes all size bytes. Returns false, with errno set, when it cannot.
bool write_output(output_file &out, const char *bytes, std::size_t size);

// Puts the complete output in place. Returns 0 or errno; on failure the
// new file is removed and the previous file is as it was: untouched, or
// put back from its backup (out.fault restored), or, where even that
// failed, damaged with its backup kept (out.fault damaged, out.backup).
// BACKUP_LEFT where a backup of the previous file is there from a copy
// that did not end (out.backup names it): nothing is changed until the
// user has removed it.
int commit_output(output_file &out);

// Drops what was written: the new file is removed, the target untouched.
void discard_output(output_file &out);
