// The outputs' life, the same on every system: the plan, the new file,
// the commit and the discard, built from platform.h's primitives.
#include "output_files.h"

#include "formats.h"
#include "size_setting.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace {

// A new file beside the target is named ".NAME.XXXXXX" after it, its
// last SUFFIX_BYTES bytes made unique.
constexpr std::size_t SUFFIX_BYTES = 6;
constexpr std::string_view NEW_NAME_PREFIX = ".", NEW_NAME_SUFFIX = ".XXXXXX";

// The new file's name beside base: as much of base as keeps the name
// within NAME_BYTES_MAX, cut where no UTF-8 character is split. It only
// has to be unique, which creating it makes sure of, and recognisable.
std::string new_name_for(const std::string &base)
{
    std::size_t keep = std::min(base.size(), NAME_BYTES_MAX - NEW_NAME_PREFIX.size() - NEW_NAME_SUFFIX.size());
    while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xc0) == 0x80)
        --keep;
    return std::string(NEW_NAME_PREFIX).append(base, 0, keep).append(NEW_NAME_SUFFIX);
}

// A suffix of six letters and digits that no other run takes, from the
// process, the clock and a count.
void fill_suffix(char *suffix)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::uint64_t count;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::uint64_t mixed = process_number() << 32 ^
                          static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) ^
                          ++count * 0x9e3779b97f4a7c15u;
    mixed ^= mixed >> 31;
    mixed *= 0xbf58476d1ce4e5b9u;
    mixed ^= mixed >> 29;
    for (std::size_t i = 0; i < SUFFIX_BYTES; ++i, mixed /= 62)
        suffix[i] = letters[mixed % 62];
}

// Creates name in folder, its last six bytes "XXXXXX" replaced by a
// suffix that makes it a name no file has yet.
int create_new_file(const output_folder &folder, std::string &name, bool temporary, int &fd)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        fill_suffix(name.data() + name.size() - SUFFIX_BYTES);
        if (int error = create_exclusively(folder, name, temporary, fd); error != EEXIST)
            return error;
    }
    return EEXIST;
}

// A file in the temporary folder that goes when it is closed.
int create_temporary(int &fd)
{
    output_folder folder;
    if (int error = open_folder(temporary_folder(), folder))
        return error;
    int error = create_unnamed(folder, fd);
    if (error != 0) {
        // Made with a name, which goes at once: held in between, so that
        // no signal leaves it behind.
        std::string name = ".zirk.XXXXXX";
        hold_signals();
        error = create_new_file(folder, name, true, fd);
        release_signals();
    }
    close_folder(folder);
    return error;
}

// Writes all size bytes to fd. Returns 0 or errno.
int write_all(int fd, const char *bytes, std::size_t size)
{
    while (size != 0) {
        const long done = write_some(fd, bytes, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return done < 0 ? errno : EIO;  // no progress and no reason given
        bytes += done;
        size -= static_cast<std::size_t>(done);
    }
    return 0;
}

// A failed copy: the errno, and whether the read of the file copied
// failed rather than the write of the other.
struct copy_failure {
    int error = 0;
    bool in_reading = false;
    explicit operator bool() const { return error != 0; }
};

// Copies size bytes of from at offset over to at the same offset.
copy_failure copy_range(int from, int to, std::uint64_t offset, std::uint64_t size)
{
    char buffer[COPY_BLOCK_BYTES];
    for (std::uint64_t at = offset, end = offset + size; at < end;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, sizeof buffer));
        const long got = read_at(from, buffer, want, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return {got < 0 ? errno : EIO, true};  // the file is shorter than it was
        for (long put = 0; put < got;) {
            const long done = write_at(to, buffer + put, static_cast<std::size_t>(got - put), at + static_cast<std::uint64_t>(put));
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                return {done < 0 ? errno : EIO, false};
            put += done;
        }
        at += static_cast<std::uint64_t>(got);
    }
    return {};
}

// Copies the size bytes of from over the start of to, cuts to to that
// length and puts it on the disk. Returns 0 or errno.
int copy_whole(int from, int to, std::uint64_t size)
{
    if (const copy_failure failed = copy_range(from, to, 0, size))
        return failed.error;
    if (int error = cut_file(to, size))
        return error;
    return sync_file(to);
}

// The backup of a file being copied over is named after the file's
// identity, so that the next run on the file finds one that a run stopped
// by force left behind. It is written under its partial name and takes
// its own only once it is whole and on the disk, so that a backup found
// under its name is always whole. Made in a folder that not every run
// looks in (another TMPDIR), it is named by a note, a small file of the
// note's name holding the backup's path, in the first folder every run
// looks in.
std::string backup_name(const file_id &id)
{
    char name[64];
    std::snprintf(name, sizeof name, "zirk-backup-%llx-%llx", static_cast<unsigned long long>(id.device),
                  static_cast<unsigned long long>(id.index));
    return name;
}
constexpr std::string_view PARTIAL_SUFFIX = ".partial", NOTE_SUFFIX = ".where";

// The note holds at most this many bytes: a path, no more.
constexpr std::size_t NOTE_BYTES_MAX = 8192;

// name in the folder at path.
std::string in_folder(std::string folder, const std::string &name)
{
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder + name;
}

// The path the note open as fd holds, or "" where there is none: read up
// to NOTE_BYTES_MAX bytes, no more, whatever the file.
std::string read_note(int fd)
{
    std::string path(NOTE_BYTES_MAX, '\0');
    std::size_t size = 0;
    while (size < path.size()) {
        const long got = read_some(fd, path.data() + size, path.size() - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        size += static_cast<std::size_t>(got);
    }
    path.resize(size < path.size() ? size : 0);  // a note that fills it is none of zirk's
    return path;
}

// The file at path, opened where it is one the run may take for the
// backup of of, or a note of one: a regular file itself, no link, and one
// the run may trust, both by the facts of what was opened. -1 where it is
// not.
int open_trusted(const std::string &path, const file_facts &of, file_facts &found)
{
    const int fd = open_kept_file(path);
    if (fd < 0)
        return -1;
    if (facts_of_open_file(fd, found) == 0 && found.type == file_type::regular && may_trust_backup(found, of))
        return fd;
    close_file(fd);
    return -1;
}

// Whether the backup folder is one every run looks in, so that its
// backups need no note.
bool backup_folder_is_looked_in(const std::string &folder)
{
    const std::vector<std::string> lookout = backup_lookout_folders();
    file_facts facts, looked;
    if (lookout.empty() || facts_of_name(folder, facts) != 0)
        return true;
    for (const std::string &place : lookout)
        if (facts_of_name(place, looked) == 0 && looked.id == facts.id)
            return true;
    return false;
}

// Leaves the note of the backup at path in the first folder every run
// looks in. Where it cannot be made, the backup is still named by every
// message, and only a run with another TMPDIR misses it.
void leave_note(const std::string &name, const std::string &path)
{
    const std::vector<std::string> lookout = backup_lookout_folders();
    output_folder folder;
    if (lookout.empty() || open_folder(lookout.front(), folder) != 0)
        return;
    const std::string note = name + std::string(NOTE_SUFFIX);
    remove_in_folder(folder, note);  // a note of a backup the user removed
    int fd = -1;
    if (create_exclusively(folder, note, false, fd) == 0) {
        const std::string whole = absolute_path(path);
        const bool made = write_all(fd, whole.data(), whole.size()) == 0 && sync_file(fd) == 0;
        close_file(fd);
        if (made)
            sync_folder(folder);
        else
            remove_in_folder(folder, note);
    }
    close_folder(folder);
}

void remove_note(const std::string &name)
{
    const std::vector<std::string> lookout = backup_lookout_folders();
    output_folder folder;
    if (lookout.empty() || open_folder(lookout.front(), folder) != 0)
        return;
    remove_in_folder(folder, name + std::string(NOTE_SUFFIX));
    close_folder(folder);
}

// Times a failed copy back from the backup is tried again: a passing
// fault of the disk does not leave the previous file damaged.
constexpr int RESTORE_ATTEMPTS = 3;

void close_if_open(int &fd)
{
    if (fd >= 0)
        close_file(fd);
    fd = -1;
}

// The new file beside the target: made, noted for the signal handler, and
// given what users saw of the previous file; a mode or owner it cannot be
// given fails it, as the previous file is kept.
int open_beside(output_file &out)
{
    std::string folder_path, base;
    split_path(out.plan.target, folder_path, base);
    if (int error = open_folder(folder_path, out.folder))
        return error;
    std::string name = new_name_for(base);
    // Held from its making until it is noted, so that no signal between
    // leaves it behind.
    hold_signals();
    const int error = create_new_file(out.folder, name, false, out.fd);
    if (error == 0)
        note_new_file(out.slot, out.folder, name);
    release_signals();
    if (error != 0) {
        close_folder(out.folder);
        return error;
    }
    out.new_name = name;
    return out.plan.exists ? keep_what_users_see(out.fd, out.plan.target) : give_new_file_mode(out.fd);
}

// The write-back thread for out's new file, which first drops the cached
// pages of the file named previous where it names one; none where there
// is no memory for it.
void start_writeback_thread(output_file &out, const std::string &previous)
{
    out.writeback_on_thread.reset(new (std::nothrow) writeback_thread(out.fd, out.writeback, previous));
}

// The size of new file from which its write-back goes to a thread of its
// own, read once: only where ZIRK_WRITEBACK_THREAD_FROM gives one. By
// default the thread that writes the file hands it to the disk itself, as
// the thread paid nowhere it was measured (HACKING.md, Performance).
std::uint64_t writeback_thread_from()
{
    static const std::uint64_t from = thread_from("ZIRK_WRITEBACK_THREAD_FROM", NO_THREAD);
    return from;
}

// A large previous file's cached pages dropped on the write-back thread,
// which is started for that at once; where no thread is to be had or
// used, the pages are freed when the file goes, as for a small one.
void start_dropping_previous_pages(output_file &out)
{
    if (out.plan.exists && out.plan.facts.size >= DROP_PREVIOUS_PAGES_FROM && can_drop_cached_pages() &&
        writeback_thread_from() != NO_THREAD)
        start_writeback_thread(out, out.plan.target);
}

// Ends the write-back thread, if one was started. Returns 0 or the errno
// of a write-back that failed on it.
int end_writeback_thread(output_file &out)
{
    const int error = out.writeback_on_thread ? out.writeback_on_thread->finish() : 0;
    out.writeback_on_thread.reset();
    return error;
}

// A failure of the copy over the target on the file at place, the
// previous file as it is now.
output_error copy_error(int error, output_place place, previous_state previous = previous_state::kept)
{
    return {.system = error, .place = place, .previous = previous};
}

// The new file in the temporary folder, and the target held open for the
// copy over it.
output_error open_for_copy(output_file &out)
{
    out.plan.way = output_way::copy_over;
    if (int error = open_for_copy_over(out.plan.target, out.target_fd))
        return copy_error(error, output_place::target);
    if (int error = create_temporary(out.fd)) {
        close_if_open(out.target_fd);
        output_error failed = copy_error(error, output_place::new_file);
        failed.file = temporary_folder();
        return failed;
    }
    return {};
}

void remove_new_file(output_file &out)
{
    if (!out.new_name.empty()) {
        remove_in_folder(out.folder, out.new_name);
        forget_new_file(out.slot);
        out.new_name.clear();
    }
    close_folder(out.folder);
}

// Hands what was written to the disk where that is due and the system
// has the calls: told to the write-back thread, started once the file has
// writeback_thread_from() bytes, or done here before, without that
// thread and where no thread is to be had.
int start_writeback_if_due(output_file &out)
{
    if (!can_start_writeback())
        return 0;
    if (!out.writeback_on_thread && out.written >= writeback_thread_from())
        start_writeback_thread(out, std::string());
    if (out.writeback_on_thread && out.writeback_on_thread->running())
        return out.writeback_on_thread->tell_written(out.written);
    return out.writeback.due(out.written) ? out.writeback.hand_over(out.fd, out.written) : 0;
}

// Whether the target is still the planned file, under its name and in
// the run's hands: another program may have replaced it meanwhile.
bool still_planned_file(const output_file &out)
{
    file_facts named, held;
    return facts_of_name(out.plan.target, named) == 0 && facts_of_open_file(out.target_fd, held) == 0 &&
           named.id == out.plan.facts.id && held.id == out.plan.facts.id;
}

// Puts the backup of old_size bytes back over the target. Returns whether
// it is there again, whole and on the disk.
bool put_back(int backup, int target, std::uint64_t old_size)
{
    for (int attempt = 0; attempt < RESTORE_ATTEMPTS; ++attempt)
        if (copy_whole(backup, target, old_size) == 0)
            return true;
    return false;
}

// The copy of the new file over the target, as a careful editor makes it:
// the target saved to a backup and synced, which then takes its name, on
// the disk too; room made for the new file, so that no write over the old
// bytes can fail for want of it; then the old bytes overwritten and
// synced. A failure before the first of them is overwritten leaves the
// target as it was; one after puts the backup back. The backup goes once
// the new file is on the disk, or the previous file is back.
output_error copy_over_with_backup(output_file &out, std::uint64_t old_size)
{
    const std::uint64_t new_size = out.written;
    const std::string name = backup_name(out.plan.facts.id), partial = name + std::string(PARTIAL_SUFFIX);
    std::int64_t born = 0;
    const bool born_known = birth_of_open_file(out.target_fd, born);
    if (std::string left = backup_found(out.plan.facts, out.target_fd, out.stale_backup); !left.empty()) {
        output_error failed = refused(output_refusal::backup_left);
        failed.previous = previous_state::unknown;
        failed.backup = std::move(left);
        return failed;
    }
    const std::string backup_at = backup_folder(), backup_path = in_folder(backup_at, name);
    output_folder folder;
    if (int error = open_folder(backup_at, folder)) {
        output_error failed = copy_error(error, output_place::backup);
        failed.file = backup_at;
        return failed;
    }
    // Under the target's lock a partial backup is one that a run stopped
    // by force left before the target was touched: nothing but a copy.
    // One that stays (another user's, in a folder open to all) is named:
    // it is what stops the copy.
    remove_in_folder(folder, partial);
    int backup = -1;
    if (int error = create_exclusively(folder, partial, false, backup)) {
        close_folder(folder);
        output_error failed = copy_error(error, output_place::backup);
        failed.file = error == EEXIST ? in_folder(backup_at, partial) : backup_at;
        return failed;
    }
    // The backup whole and under its name on the disk, so that even a
    // power cut during the copy leaves it for the next run to find.
    output_error failed;
    // It takes the time the target was made, which tells it from a later
    // file of the target's number (backup_found); where that cannot be
    // set, it keeps the time it was written, later still.
    if (const copy_failure copied = copy_range(out.target_fd, backup, 0, old_size)) {
        failed = copy_error(copied.error, copied.in_reading ? output_place::target : output_place::backup);
    } else {
        if (born_known)
            set_modified_time(backup, born);
        if (int synced = sync_file(backup))
            failed = copy_error(synced, output_place::backup);
    }
    // The note before the backup takes its name, so that no backup under
    // its name is without it.
    const bool noted = !failed && !backup_folder_is_looked_in(backup_at);
    if (noted)
        leave_note(name, backup_path);
    // Renamed over whatever else is there: a file that no run would take
    // for a backup (a link, another user's), or, where the folder keeps
    // it, the failure that names it.
    int named = failed ? EINVAL : replace_in_folder(folder, partial, name);
    const bool backup_named = named == 0;
    if (!failed && named == 0)
        named = sync_folder(folder);
    if (!failed && named != 0)
        failed = copy_error(named, output_place::backup);
    if (failed && failed.place == output_place::backup)
        failed.file = backup_path;

    // The room: the blocks reserved where the system can, then the part of
    // the new file past the old end written and synced.
    if (!failed) {
        copy_failure room{reserve_room(out.target_fd, new_size)};
        if (!room && new_size > old_size)
            room = copy_range(out.fd, out.target_fd, old_size, new_size - old_size);
        if (!room)
            room.error = sync_file(out.target_fd);
        if (room) {
            failed = copy_error(room.error, room.in_reading ? output_place::new_file : output_place::target);
            if (cut_file(out.target_fd, old_size) != 0 || sync_file(out.target_fd) != 0) {
                // The old bytes are whole, but what follows them is not
                // known to be gone: they are put back with their length.
                failed.previous = put_back(backup, out.target_fd, old_size) ? previous_state::restored
                                                                             : previous_state::damaged;
            }
        }
    }

    // The old bytes overwritten.
    if (!failed) {
        copy_failure over = copy_range(out.fd, out.target_fd, 0, std::min(old_size, new_size));
        if (!over)
            over.error = cut_file(out.target_fd, new_size);
        if (!over)
            over.error = sync_file(out.target_fd);
        if (over) {
            failed = copy_error(over.error, over.in_reading ? output_place::new_file : output_place::target);
            failed.previous = put_back(backup, out.target_fd, old_size) ? previous_state::restored
                                                                         : previous_state::damaged;
        }
    }
    if (failed.place == output_place::new_file)
        failed.file = temporary_folder();

    close_file(backup);
    if (failed.previous == previous_state::damaged) {
        failed.backup = backup_path;
    } else if (!backup_named) {
        remove_in_folder(folder, partial);
        if (noted)
            remove_note(name);
    } else if (remove_in_folder(folder, name) != 0) {
        // It would stop every later run on the file as one of a copy that
        // did not end: the user is told to remove it. Its note stays, so
        // that it is found whatever the TMPDIR.
        out.backup_not_removed = backup_path;
    } else if (noted) {
        remove_note(name);
    }
    close_folder(folder);
    return failed;
}

// Commits a copy over the target: waits for any other run's copy over it
// or replace of it, checks that the name still leads to the planned file,
// and copies with the signals held.
output_error commit_copy_over(output_file &out)
{
    // Waiting for another run is done while a signal may still end the
    // run: only the copy is held.
    if (int error = lock_file(out.target_fd))
        return copy_error(error, output_place::target);
    file_facts held;
    if (int error = facts_of_open_file(out.target_fd, held))
        return copy_error(error, output_place::target);
    if (!still_planned_file(out))
        return refused(output_refusal::replaced_meanwhile);
    hold_signals();
    output_error failed = copy_over_with_backup(out, held.size);
    release_signals();
    return failed;
}

// Holds the previous file at the target, where the run may open it, so
// that no run copies over it while it is replaced. Returns the descriptor,
// or -1 where none is held.
int hold_target(const output_file &out)
{
    int fd = -1;
    if (!out.plan.exists || open_to_lock(out.plan.target, fd) != 0)
        return -1;
    if (lock_file(fd) != 0) {
        close_file(fd);
        return -1;
    }
    return fd;
}

// The backup of the file at the target now, held as fd where that could
// be done, wherever a run put it: another run's rename may have put a file
// other than the planned one there, and the planned one's number may since
// be another file's. Under the target's lock, it is no run's in the
// making. "" where there is none.
std::string backup_of_held(output_file &out, int fd)
{
    file_facts held;
    if (fd >= 0 && facts_of_open_file(fd, held) == 0)
        return backup_found(held, fd, out.stale_backup);
    return backup_found(out.plan.facts, -1, out.stale_backup);
}

// One attempt at planning the output under name. Returns an errno, or
// replaced_meanwhile where the file at the name changed while it was
// looked at.
output_error plan_once(const std::string &name, output_plan &plan)
{
    plan = {};
    plan.name = name;
    if (name.empty())
        return system_error(ENOENT);
    if (const int fd = stream_named(name); fd >= 0) {
        plan.way = output_way::stream;
        plan.target = name;
        plan.stream_fd = fd;
        const int error = facts_of_open_file(fd, plan.facts);
        plan.exists = error == 0;
        return system_error(error);
    }
    file_facts facts;
    const int looked = facts_of_name(name, facts);
    if (looked != 0 && looked != ENOENT)
        return system_error(looked);
    plan.exists = looked == 0;
    plan.facts = facts;
    if (plan.exists && facts.type == file_type::directory)
        return system_error(EISDIR);
    if (plan.exists && facts.type == file_type::device) {
        plan.way = output_way::in_place;
        plan.target = name;
        return {};
    }

    if (int error = follow_links(name, plan.target))
        return system_error(error);
    std::string folder_path;
    split_path(plan.target, folder_path, plan.base);
    if (plan.base.empty())
        return system_error(EISDIR);  // a name that ends in a separator names a folder
    output_folder folder;
    if (int error = open_folder(folder_path, folder))
        return system_error(error);
    file_facts folder_facts;
    int error = facts_of_folder(folder, folder_facts);
    plan.folder = folder_facts.id;
    // A stat of the name after its links were followed must find the
    // file the name itself reached: another file there, or none, is
    // another run's replace meanwhile.
    file_facts reached;
    if (error == 0 && plan.exists && (error = facts_of_name(plan.target, reached)) == 0 && reached.id != facts.id) {
        close_folder(folder);
        return refused(output_refusal::replaced_meanwhile);
    }
    if (error == ENOENT && plan.exists) {
        close_folder(folder);
        return refused(output_refusal::replaced_meanwhile);  // renamed away meanwhile
    }
    if (error == 0 && plan.exists) {
        if (!may_rename_over(folder, plan.base, facts)) {
            // Another user's file in a sticky folder, or a file mounted
            // over the name (a bind mount), which no rename may replace.
            plan.way = output_way::copy_over;
        }
        // Another user's file planted in a sticky folder open to all is
        // not written into, as the kernel refuses to open it for creation.
        plan.may_copy_over = may_write_into(folder, facts);
        error = check_writable(plan.target);
        if (error == 0 && plan.way == output_way::copy_over && !plan.may_copy_over)
            error = EACCES;
    }
    close_folder(folder);
    return system_error(error);
}

// Times the planning is begun again when the file at the name changed
// while it was looked at, as another run's replace changes it.
constexpr int PLAN_ATTEMPTS = 5;

// Reads a file from its start, a block at a time, each to look(bytes),
// until look returns false or the file ends. Returns false where the file
// cannot be opened or read.
template <typename Look>
bool read_through(const std::string &name, Look look)
{
    const int fd = open_input(name.c_str());
    if (fd < 0)
        return false;
    char block[COPY_BLOCK_BYTES];
    bool read = true;
    for (;;) {
        const long got = read_some(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        read = got >= 0;
        if (got <= 0 || !look(std::string_view(block, static_cast<std::size_t>(got))))
            break;
    }
    close_file(fd);
    return read;
}

}  // namespace

const char *reason_text(const output_error &error)
{
    switch (error.refusal) {
    case output_refusal::placement_file:
        return "it is a placement file, which would be replaced";
    case output_refusal::replaced_meanwhile:
        return "another program replaced it while zirk ran";
    case output_refusal::backup_left:
        return "a backup of it is kept, left by a copy over it that did not end";
    case output_refusal::unreadable:
        return "it could not be read to its end, to tell that it is no placement file, and is kept";
    case output_refusal::none:
        break;
    }
    return std::strerror(error.system);
}

// A backup is named by the file's device and number alone, and a number is
// given again to the next file made once the file is removed. The backup
// is the file's only where the file was made before it: a file made later
// is another, and its backup is left by a copy over a file that no longer
// exists. The copy over changes the file's other times, never the time it
// was made, and the backup takes that time as its own (a backup without it
// has the time it was written, later still). Some file systems keep times
// to the second or two only, and cut them down: only a file made more than
// BIRTH_SLACK after the backup's time is another. Where the system gives
// no time a file was made, every backup found is taken for the file's.
constexpr std::int64_t BIRTH_SLACK = 2'000'000'000;

std::string backup_found(const file_facts &of, int of_fd, std::string &stale)
{
    const std::string name = backup_name(of.id);
    std::vector<std::string> folders = backup_lookout_folders();
    folders.insert(folders.begin(), backup_folder());
    std::int64_t born = 0;
    const bool born_known = of_fd >= 0 && birth_of_open_file(of_fd, born);
    const auto trusted = [&](const std::string &path) {
        file_facts found;
        const int fd = open_trusted(path, of, found);
        if (fd < 0)
            return false;
        close_file(fd);
        if (born_known && born > found.modified + BIRTH_SLACK) {
            if (stale.empty())
                stale = path;
            return false;
        }
        return true;
    };
    for (const std::string &folder : folders)
        if (const std::string path = in_folder(folder, name); trusted(path))
            return path;
    for (const std::string &folder : backup_lookout_folders()) {
        file_facts found;
        const int note = open_trusted(in_folder(folder, name + std::string(NOTE_SUFFIX)), of, found);
        if (note < 0)
            continue;
        const std::string path = read_note(note);
        close_file(note);
        if (path.ends_with("/" + name) && trusted(path))
            return path;
    }
    return {};
}

namespace {

// The markers' bytes as the check looks for them, letters in lower case:
// each in 8-bit text, and in UTF-16, whose bytes "$\0s\0m\0d..." stand
// in the text whatever its byte order.
struct side_markers {
    std::string bytes[4];
    side_markers()
    {
        int at = 0;
        for (std::string_view mark : {MARK_TOP, MARK_BOTTOM}) {
            std::string narrow, wide;
            for (const char byte : mark) {
                const char lower = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
                narrow += lower;
                if (!wide.empty())
                    wide += '\0';
                wide += lower;
            }
            bytes[at++] = narrow;
            bytes[at++] = wide;
        }
    }
};

// Whether the marker's bytes begin text at its start, ignoring the case
// of its letters (held in lower case).
bool begins_with_marker(std::string_view text, std::string_view marker)
{
    if (text.size() < marker.size())
        return false;
    for (std::size_t i = 0; i < marker.size(); ++i) {
        const char byte = text[i];
        if ((byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte) != marker[i])
            return false;
    }
    return true;
}

}  // namespace

placement_check check_placement_file(const std::string &name)
{
    // A file that begins with the script's header is a script. Any other
    // is a placement file where it holds a side marker anywhere, in any
    // case of its letters, in 8-bit text or in UTF-16: that takes in, at
    // one look, every place where the line reader finds one (the start of
    // a line after a byte order mark or carriage returns, and the start of
    // each MAX_LINE_CHARS piece of a long line), and the files of other
    // tools that zirk converts nothing from (UTF-16, blanks before the
    // marker, lower case, a carriage return alone ending lines). A file
    // that is neither and merely names a marker in its text is kept too,
    // which costs only a refusal. The file is read once, to its end where
    // no marker comes first; one that cannot be read so is not known to be
    // no placement file, and is kept.
    static const side_markers markers;
    std::size_t longest = 0;
    for (const std::string &marker : markers.bytes)
        longest = std::max(longest, marker.size());
    std::string start;          // the file's first bytes, while they may be the header
    bool may_be_script = true;  // whether they are the header's so far
    bool script = false, marked = false;
    std::string window;  // the block, after the last bytes of the one before
    const bool read = read_through(name, [&](std::string_view bytes) {
        if (may_be_script) {
            start.append(bytes.substr(0, SCRIPT_HEADER.size() - start.size()));
            script = start == SCRIPT_HEADER;
            if (script)
                return false;
            may_be_script = SCRIPT_HEADER.starts_with(start);
        }
        window.append(bytes);
        const std::string_view text(window);
        for (std::size_t at = text.find('$'); at != std::string_view::npos && !marked; at = text.find('$', at + 1))
            for (const std::string &marker : markers.bytes)
                marked = marked || begins_with_marker(text.substr(at), marker);
        // A marker cut by the block's end is found whole in the next window.
        window.erase(0, window.size() - std::min(window.size(), longest - 1));
        return !marked;
    });
    if (script || marked)
        return script ? placement_check::other : placement_check::placement_file;
    return read ? placement_check::other : placement_check::unreadable;
}

bool is_placement_file(const std::string &name)
{
    return check_placement_file(name) == placement_check::placement_file;
}

output_error plan_output(const std::string &name, output_plan &plan)
{
    output_error error = refused(output_refusal::replaced_meanwhile);
    for (int attempt = 0; attempt < PLAN_ATTEMPTS && error.refusal == output_refusal::replaced_meanwhile; ++attempt)
        error = plan_once(name, plan);
    if (error || !plan.exists || plan.facts.type != file_type::regular)
        return error;
    if (plan.way == output_way::stream)
        return {};
    switch (check_placement_file(plan.target)) {
    case placement_check::placement_file:
        return refused(output_refusal::placement_file);
    case placement_check::unreadable:
        return refused(output_refusal::unreadable);
    case placement_check::other:
        break;
    }
    return {};
}

bool same_output(const output_plan &a, const output_plan &b)
{
    // Devices and streams are written as they are, and may take both.
    if (a.way == output_way::in_place || b.way == output_way::in_place || a.way == output_way::stream ||
        b.way == output_way::stream)
        return false;
    if (a.exists || b.exists)
        return a.exists && b.exists && a.facts.id == b.facts.id;
    return a.folder == b.folder && same_name(a.base, b.base);
}

bool output_is(const output_plan &plan, const file_facts &file)
{
    return plan.exists && plan.way != output_way::in_place && plan.facts.type == file_type::regular &&
           plan.facts.id == file.id;
}

output_error open_output(const output_plan &plan, int slot, output_file &out)
{
    out = {};
    out.plan = plan;
    out.slot = slot;
    switch (plan.way) {
    case output_way::in_place:
        out.error = system_error(open_for_writing(plan.name, out.fd));
        return out.error;
    case output_way::stream:
        out.error = system_error(share_stream(plan.stream_fd, out.fd));
        return out.error;
    case output_way::replace:
        // Where the user may not make a new file beside a previous file (a
        // folder the user may not write), it is copied over it; any other
        // failure fails the output, the previous file kept.
        if (int error = open_beside(out); error == 0) {
            start_dropping_previous_pages(out);
            return {};
        } else if (!(plan.exists && plan.may_copy_over && (error == EACCES || error == EPERM) && out.fd < 0)) {
            discard_output(out);
            out.error = system_error(error);
            return out.error;
        }
        [[fallthrough]];
    case output_way::copy_over:
        out.error = open_for_copy(out);
        return out.error;
    }
    out.error = system_error(EINVAL);
    return out.error;
}

bool write_output(output_file &out, const char *bytes, std::size_t size)
{
    int error = write_all(out.fd, bytes, size);
    out.written += size;
    if (error == 0 && out.plan.way == output_way::replace)
        error = start_writeback_if_due(out);
    if (error != 0 && !out.error) {
        // The new file of a copy over is in the temporary folder.
        out.error = system_error(error);
        if (out.plan.way == output_way::copy_over) {
            out.error.place = output_place::new_file;
            out.error.file = temporary_folder();
        }
    }
    return error == 0;
}

output_error commit_output(output_file &out)
{
    output_error error;
    switch (out.plan.way) {
    case output_way::in_place:
    case output_way::stream:
        error = system_error(close_file(out.fd));
        out.fd = -1;
        break;
    case output_way::replace: {
        int failed = end_writeback_thread(out);
        // On the disk before it takes the name, so that not even a power
        // cut leaves a short file there.
        if (failed == 0)
            failed = sync_file(out.fd);
        if (int closed = close_file(out.fd); failed == 0)
            failed = closed;
        out.fd = -1;
        error = system_error(failed);
        // Not while another run copies over the previous file; and not
        // where a copy over it was stopped by force, whose backup may be
        // all there is of the previous file, until the user has seen it.
        const int held = !error ? hold_target(out) : -1;
        if (!error && out.plan.exists) {
            if (std::string backup = backup_of_held(out, held); !backup.empty()) {
                error = refused(output_refusal::backup_left);
                error.previous = previous_state::unknown;
                error.backup = std::move(backup);
            }
        }
        if (!error)
            error = system_error(replace_in_folder(out.folder, out.new_name, out.plan.base));
        if (held >= 0)
            close_file(held);
        if (!error) {
            forget_new_file(out.slot);
            out.new_name.clear();
            // The rename on the disk too, so that a power cut after the
            // completion line does not bring the previous script back. The
            // new script has its name whatever this returns, so a failure
            // here is no failure of the run, which would say the previous
            // script was kept.
            sync_folder(out.folder);
        }
        remove_new_file(out);
        break;
    }
    case output_way::copy_over:
        error = commit_copy_over(out);
        close_if_open(out.fd);
        // A copy that ended is synced under the script's name, its backup
        // gone: a close that fails after changes nothing of that, and told
        // as a failure it would say that the previous script was kept.
        close_if_open(out.target_fd);
        break;
    }
    out.error = error;
    return error;
}

void discard_output(output_file &out)
{
    end_writeback_thread(out);
    close_if_open(out.fd);
    close_if_open(out.target_fd);
    remove_new_file(out);
}
