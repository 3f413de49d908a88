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
// frees them on the converting thread (HACKING.md, Performance).
inline constexpr std::uint64_t DROP_PREVIOUS_PAGES_FROM = 8 << 20;

// How an output gets to its name.
enum class output_way {
    // A new file beside the target, named after it, synced and renamed
    // over it when complete.
    replace,
    // Where no new file may be made or renamed beside a regular target: a
    // new file in the temporary folder, copied over the target when
    // complete, the target saved to a backup in the backup folder first,
    // with the signals held during the copy.
    copy_over,
    // A device, FIFO, socket or terminal, which is written as it is.
    in_place,
    // A stream of the run's named as a file (/dev/stdout, /dev/fd/N):
    // written to that descriptor, at its offset, in its append mode.
    stream,
};

// Why an output failed where the system gives no errno: zirk's own
// refusals, kept apart from errno's numbers so that no message takes one
// for the other.
enum class output_refusal {
    none,                // the system's errno says why
    placement_file,      // the target is a placement file, not a script
    replaced_meanwhile,  // another program replaced the target meanwhile
    backup_left,         // a backup of the target from a copy over it that did not end
    unreadable,          // the target could not be read through, to tell that it is no placement file
};

// Which file the failing call was on.
enum class output_place {
    target,    // the output's own file or folder
    new_file,  // copy over: the new file, made in the temporary folder
    backup,    // copy over: the backup of the previous file, or its folder
};

// What became of the previous file at the target after a failure.
enum class previous_state {
    kept,      // as it was: untouched
    restored,  // a copy over it failed after its first byte; put back from its backup
    damaged,   // a copy over it failed, and so did putting it back: whole only in the backup
    unknown,   // backup_left: a backup from a copy over it that did not end, which may be all there is of it
};

// A failure of an output, with the file it lies in and what became of
// the previous file.
struct output_error {
    int system = 0;  // errno, where the system gave one
    output_refusal refusal = output_refusal::none;
    output_place place = output_place::target;
    previous_state previous = previous_state::kept;
    std::string file = {};    // the failing call's file where it is not the target: a folder, the backup
    std::string backup = {};  // damaged, unknown: the backup of the previous file

    bool failed() const { return system != 0 || refusal != output_refusal::none; }
    explicit operator bool() const { return failed(); }
};

// A failure for the system's errno (0: none), on the target.
inline output_error system_error(int error)
{
    return {.system = error};
}

inline output_error refused(output_refusal refusal)
{
    return {.refusal = refusal};
}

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

// Plans the output under name. Returns no failure, or why it cannot be
// written: a missing folder, a folder, a read-only file, a link loop, an
// empty name (errno), a placement file.
output_error plan_output(const std::string &name, output_plan &plan);

// What the file name is to an output that would replace it: a placement
// file, which no output replaces (one that is no script, a script
// beginning with its header, and holds a side marker anywhere, in any
// case, in 8-bit text or UTF-16); a file that could not be read through
// to tell, which is kept as well; or another file.
enum class placement_check { other, placement_file, unreadable };
placement_check check_placement_file(const std::string &name);

// Whether the file name is a placement file, as check_placement_file says.
bool is_placement_file(const std::string &name);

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
    output_error error;      // the first failure, once there is one
    // copy_over: the backup, where it could not be removed once the copy
    // was whole; the user is to remove it.
    std::string backup_not_removed;
    // A backup under the target's name left by a copy over a file that no
    // longer exists, which had the target's number: it stops no run.
    std::string stale_backup;
    // replace: what was handed to the disk, where no thread does that;
    // the thread that does, where ZIRK_WRITEBACK_THREAD_FROM asks for one.
    writeback_progress writeback;
    std::unique_ptr<writeback_thread> writeback_on_thread;
};

// The text of a failure's reason: the system's for its errno, or zirk's own.
const char *reason_text(const output_error &error);

// Opens the new file of a planned output. Returns no failure, or why
// (out.error too); nothing is left behind on failure.
output_error open_output(const output_plan &plan, int slot, output_file &out);

// Writes all size bytes. Returns false, out.error saying why, when it cannot.
bool write_output(output_file &out, const char *bytes, std::size_t size);

// Puts the complete output in place. Returns no failure, or why (out.error
// too); on failure the new file is removed and the previous file is as it
// was: untouched, or put back from its backup (restored), or, where even
// that failed, damaged with its backup kept (damaged, the backup named).
// Refused as backup_left where a backup of the previous file is there
// from a copy that did not end (the backup named): nothing is changed
// until the user has removed it.
output_error commit_output(output_file &out);

// Where a backup of the file of is: in the backup folder, or in any other
// place a run may have put it, found by its name or by the note a run
// leaves in the folder every run looks in; only one the run may trust
// (may_trust_backup), the note too. "" where there is none. A backup made
// before the file open as of_fd (-1: not known) was made is another
// file's: it is not taken, and the first such is named in stale.
std::string backup_found(const file_facts &of, int of_fd, std::string &stale);

// Drops what was written: the new file is removed, the target untouched.
void discard_output(output_file &out);
