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

// Copies size bytes of from at offset over to at the same offset.
int copy_range(int from, int to, std::uint64_t offset, std::uint64_t size)
{
    char buffer[COPY_BLOCK_BYTES];
    for (std::uint64_t at = offset, end = offset + size; at < end;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, sizeof buffer));
        const long got = read_at(from, buffer, want, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? errno : EIO;  // the file is shorter than it was
        for (long put = 0; put < got;) {
            const long done = write_at(to, buffer + put, static_cast<std::size_t>(got - put), at + static_cast<std::uint64_t>(put));
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                return done < 0 ? errno : EIO;
            put += done;
        }
        at += static_cast<std::uint64_t>(got);
    }
    return 0;
}

// Copies the size bytes of from over the start of to, cuts to to that
// length and puts it on the disk.
int copy_whole(int from, int to, std::uint64_t size)
{
    if (int error = copy_range(from, to, 0, size))
        return error;
    if (int error = cut_file(to, size))
        return error;
    return sync_file(to);
}

// The backup of a file being copied over is named after the file's
// identity, so that the next run on the file finds one that a run stopped
// by force left behind.
std::string backup_name(const file_id &id)
{
    char name[64];
    std::snprintf(name, sizeof name, "zirk-backup-%llx-%llx", static_cast<unsigned long long>(id.device),
                  static_cast<unsigned long long>(id.index));
    return name;
}

// Where the backup of the file id is, in the temporary folder.
std::string backup_path(const file_id &id)
{
    std::string folder = temporary_folder();
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder + backup_name(id);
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
// own, read once: only where ZIRK_WRITEBACK_THREAD_FROM gives one. The
// thread saved no time on a quiet machine or a loaded one, on a disk or
// in memory, and made a loaded machine's run on a 10 MB board slower
// (HACKING.md, Performance): by default the thread that writes the file
// hands it to the disk itself.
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

// The new file in the temporary folder, and the target held open for the
// copy over it.
int open_for_copy(output_file &out)
{
    if (int error = open_for_copy_over(out.plan.target, out.target_fd))
        return error;
    if (int error = create_temporary(out.fd)) {
        close_if_open(out.target_fd);
        out.fault = output_fault::temporary_folder;
        return error;
    }
    out.plan.way = output_way::copy_over;
    return 0;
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
// the target saved to a backup beside the new file and synced; room made
// for the new file, so that no write over the old bytes can fail for want
// of it; then the old bytes overwritten and synced. A failure before the
// first of them is overwritten leaves the target as it was; one after puts
// the backup back. The backup goes once the new file is on the disk.
int copy_over_with_backup(output_file &out, std::uint64_t old_size)
{
    const std::uint64_t new_size = out.written;
    output_folder folder;
    if (int error = open_folder(temporary_folder(), folder)) {
        out.fault = output_fault::temporary_folder;
        return error;
    }
    const std::string name = backup_name(out.plan.facts.id);
    int backup = -1;
    if (int error = create_exclusively(folder, name, false, backup)) {
        out.fault = error == EEXIST ? output_fault::backup_left : output_fault::temporary_folder;
        out.backup = backup_path(out.plan.facts.id);
        close_folder(folder);
        return error == EEXIST ? BACKUP_LEFT : error;
    }
    // The backup and its name on the disk, so that even a power cut
    // during the copy leaves it for the next run to find.
    int error = copy_range(out.target_fd, backup, 0, old_size);
    if (error == 0)
        error = sync_file(backup);
    if (error == 0)
        error = sync_folder(folder);
    if (error != 0)
        out.fault = output_fault::temporary_folder;

    // The room: the blocks reserved where the system can, then the part of
    // the new file past the old end written and synced.
    if (error == 0) {
        error = reserve_room(out.target_fd, new_size);
        if (error == 0 && new_size > old_size)
            error = copy_range(out.fd, out.target_fd, old_size, new_size - old_size);
        if (error == 0)
            error = sync_file(out.target_fd);
        if (error != 0 && (cut_file(out.target_fd, old_size) != 0 || sync_file(out.target_fd) != 0)) {
            // The old bytes are whole, but what follows them is not known
            // to be gone: they are put back with their length.
            out.fault = put_back(backup, out.target_fd, old_size) ? output_fault::restored : output_fault::damaged;
        }
    }

    // The old bytes overwritten.
    if (error == 0) {
        error = copy_range(out.fd, out.target_fd, 0, std::min(old_size, new_size));
        if (error == 0)
            error = cut_file(out.target_fd, new_size);
        if (error == 0)
            error = sync_file(out.target_fd);
        if (error != 0)
            out.fault = put_back(backup, out.target_fd, old_size) ? output_fault::restored : output_fault::damaged;
    }

    close_file(backup);
    if (out.fault == output_fault::damaged)
        out.backup = backup_path(out.plan.facts.id);
    else
        remove_in_folder(folder, name);
    close_folder(folder);
    return error;
}

// Commits a copy over the target: waits for any other run's copy over it
// or replace of it, checks that the name still leads to the planned file,
// and copies with the signals held.
int commit_copy_over(output_file &out)
{
    // Waiting for another run is done while a signal may still end the
    // run: only the copy is held.
    if (int error = lock_file(out.target_fd))
        return error;
    file_facts held;
    if (int error = facts_of_open_file(out.target_fd, held))
        return error;
    if (!still_planned_file(out)) {
        out.fault = output_fault::replaced;
        return REPLACED_MEANWHILE;
    }
    hold_signals();
    const int error = copy_over_with_backup(out, held.size);
    release_signals();
    return error;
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
// be done: another run's rename may have put a file other than the planned
// one there, and the planned one's number may since be another file's.
std::string backup_of_held(const output_file &out, int fd)
{
    file_facts held;
    if (fd >= 0 && facts_of_open_file(fd, held) == 0)
        return backup_path(held.id);
    return backup_path(out.plan.facts.id);
}

// Whether a backup of the target is there: under the target's lock, one
// that no run is making.
bool backup_left(const std::string &backup)
{
    file_facts facts;
    return facts_of_name(backup, facts) == 0;
}

// What a stat of name after links were followed must find: the file the
// name itself reached. Returns 0 when it does; REPLACED_MEANWHILE where
// another file is there, which another run's replace may have put there
// meanwhile; or the errno of the look.
int reached_again(const output_plan &plan)
{
    file_facts reached;
    const int error = facts_of_name(plan.target, reached);
    if (error != 0)
        return error;
    return reached.id == plan.facts.id ? 0 : REPLACED_MEANWHILE;
}

// One attempt at planning the output under name.
int plan_once(const std::string &name, output_plan &plan)
{
    plan = {};
    plan.name = name;
    if (name.empty())
        return ENOENT;
    if (const int fd = stream_named(name); fd >= 0) {
        plan.way = output_way::stream;
        plan.target = name;
        plan.stream_fd = fd;
        const int error = facts_of_open_file(fd, plan.facts);
        plan.exists = error == 0;
        return error;
    }
    file_facts facts;
    const int looked = facts_of_name(name, facts);
    if (looked != 0 && looked != ENOENT)
        return looked;
    plan.exists = looked == 0;
    plan.facts = facts;
    if (plan.exists && facts.type == file_type::directory)
        return EISDIR;
    if (plan.exists && facts.type == file_type::device) {
        plan.way = output_way::in_place;
        plan.target = name;
        return 0;
    }

    if (int error = follow_links(name, plan.target))
        return error;
    std::string folder_path;
    split_path(plan.target, folder_path, plan.base);
    if (plan.base.empty())
        return EISDIR;  // a name that ends in a separator names a folder
    output_folder folder;
    if (int error = open_folder(folder_path, folder))
        return error;
    file_facts folder_facts;
    int error = facts_of_folder(folder, folder_facts);
    plan.folder = folder_facts.id;
    if (error == 0 && plan.exists)
        error = reached_again(plan);
    if (error == ENOENT && plan.exists)
        error = REPLACED_MEANWHILE;  // renamed away meanwhile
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
    return error;
}

// Times the planning is begun again when the file at the name changed
// while it was looked at, as another run's replace changes it.
constexpr int PLAN_ATTEMPTS = 5;

}  // namespace

const char *reason_text(int error)
{
    switch (error) {
    case PLACEMENT_FILE:
        return "it is a placement file, which would be replaced";
    case REPLACED_MEANWHILE:
        return "another program replaced it while zirk ran";
    case BACKUP_LEFT:
        return "a backup of it is kept, left by a copy over it that did not end";
    default:
        return std::strerror(error);
    }
}

bool holds_placement_section(const std::string &name)
{
    const int fd = open_input(name.c_str());
    if (fd < 0)
        return false;
    char start[PLACEMENT_LOOK_BYTES];
    std::size_t size = 0;
    for (long got = 1; got > 0 && size < sizeof start; size += got > 0 ? static_cast<std::size_t>(got) : 0)
        got = read_some(fd, start + size, sizeof start - size);
    close_file(fd);
    std::string_view text(start, size);
    if (text.starts_with(BOM_UTF8))
        text.remove_prefix(BOM_UTF8.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::string_view line = text.substr(at, text.find('\n', at) - at);
        if (line.starts_with(MARK_TOP) || line.starts_with(MARK_BOTTOM))
            return true;
        at += line.size() + 1;
    }
    return false;
}

int plan_output(const std::string &name, output_plan &plan)
{
    int error = REPLACED_MEANWHILE;
    for (int attempt = 0; attempt < PLAN_ATTEMPTS && error == REPLACED_MEANWHILE; ++attempt)
        error = plan_once(name, plan);
    if (error != 0 || !plan.exists || plan.facts.type != file_type::regular)
        return error;
    if (plan.way != output_way::stream && holds_placement_section(plan.target))
        return PLACEMENT_FILE;
    return 0;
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

int open_output(const output_plan &plan, int slot, output_file &out)
{
    out = {};
    out.plan = plan;
    out.slot = slot;
    switch (plan.way) {
    case output_way::in_place:
        return open_for_writing(plan.name, out.fd);
    case output_way::stream:
        return share_stream(plan.stream_fd, out.fd);
    case output_way::replace:
        // Where the user may not make a new file beside a previous file (a
        // folder the user may not write), it is copied over it; any other
        // failure fails the output, the previous file kept.
        if (int error = open_beside(out); error == 0) {
            start_dropping_previous_pages(out);
            return 0;
        } else if (!(plan.exists && plan.may_copy_over && (error == EACCES || error == EPERM) && out.fd < 0)) {
            discard_output(out);
            return error;
        }
        [[fallthrough]];
    case output_way::copy_over:
        return open_for_copy(out);
    }
    return EINVAL;
}

bool write_output(output_file &out, const char *bytes, std::size_t size)
{
    int error = write_all(out.fd, bytes, size);
    out.written += size;
    if (error == 0 && out.plan.way == output_way::replace)
        error = start_writeback_if_due(out);
    errno = error;
    return error == 0;
}

int commit_output(output_file &out)
{
    int error = 0;
    switch (out.plan.way) {
    case output_way::in_place:
    case output_way::stream:
        error = close_file(out.fd);
        out.fd = -1;
        break;
    case output_way::replace: {
        error = end_writeback_thread(out);
        // On the disk before it takes the name, so that not even a power
        // cut leaves a short file there.
        if (error == 0)
            error = sync_file(out.fd);
        if (int closed = close_file(out.fd); error == 0)
            error = closed;
        out.fd = -1;
        // Not while another run copies over the previous file; and not
        // where a copy over it was stopped by force, whose backup may be
        // all there is of the previous file, until the user has seen it.
        const int held = error == 0 ? hold_target(out) : -1;
        if (error == 0 && out.plan.exists) {
            if (std::string backup = backup_of_held(out, held); backup_left(backup)) {
                error = BACKUP_LEFT;
                out.fault = output_fault::backup_left;
                out.backup = std::move(backup);
            }
        }
        if (error == 0)
            error = replace_in_folder(out.folder, out.new_name, out.plan.base);
        if (held >= 0)
            close_file(held);
        if (error == 0) {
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
    return error;
}

void discard_output(output_file &out)
{
    end_writeback_thread(out);
    close_if_open(out.fd);
    close_if_open(out.target_fd);
    remove_new_file(out);
}
