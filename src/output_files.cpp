// The outputs' life, the same on every system: the plan, the new file,
// the commit and the discard, built from platform.h's primitives.
#include "output_files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>

namespace {

// A new file beside the target is named ".NAME.XXXXXX" after it, its
// last SUFFIX_BYTES bytes made unique.
constexpr std::size_t SUFFIX_BYTES = 6;
constexpr std::string_view NEW_NAME_PREFIX = ".", NEW_NAME_SUFFIX = ".XXXXXX";

// Writing back to the disk is started every WRITEBACK_STEP bytes of a new
// file, and what was started more than WRITEBACK_LAG bytes before is
// waited for: the conversion goes on while the disk writes, and the final
// sync finds little left.
constexpr std::uint64_t WRITEBACK_STEP = 1 << 20, WRITEBACK_LAG = 8 << 20;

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

// Copies the size bytes of the new file from over the file to, from its
// start.
int copy_whole(int from, int to, std::uint64_t size)
{
    if (int error = rewind_file(from))
        return error;
    if (int error = rewind_file(to))
        return error;
    char buffer[1 << 16];
    for (std::uint64_t left = size; left != 0;) {
        const long got = read_some(from, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof buffer)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? errno : EIO;
        if (int error = write_all(to, buffer, static_cast<std::size_t>(got)))
            return error;
        left -= static_cast<std::uint64_t>(got);
    }
    return end_copy_over(to, size);
}

void close_if_open(int &fd)
{
    if (fd >= 0)
        close_file(fd);
    fd = -1;
}

// The new file beside the target: made, noted for the signal handler, and
// given what users saw of the previous file.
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
    if (out.plan.exists)
        keep_what_users_see(out.fd, out.plan.target);
    else
        give_new_file_mode(out.fd);
    return 0;
}

// The new file in the temporary folder, and the target held open for the
// copy over it.
int open_for_copy(output_file &out)
{
    if (int error = open_for_writing(out.plan.target, out.target_fd))
        return error;
    if (int error = create_temporary(out.fd)) {
        close_if_open(out.target_fd);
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

int start_writeback_if_due(output_file &out)
{
    if (out.written - out.writeback_started < WRITEBACK_STEP)
        return 0;
    if (int error = start_writeback(out.fd, out.writeback_started, out.written - out.writeback_started))
        return error;
    out.writeback_started = out.written;
    if (out.writeback_started - out.writeback_waited > WRITEBACK_LAG) {
        const std::uint64_t until = out.writeback_started - WRITEBACK_LAG;
        if (int error = wait_writeback(out.fd, out.writeback_waited, until - out.writeback_waited))
            return error;
        out.writeback_waited = until;
    }
    return 0;
}

}  // namespace

int plan_output(const std::string &name, output_plan &plan)
{
    plan = {};
    plan.name = name;
    if (name.empty())
        return ENOENT;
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
    if (error == 0 && plan.exists) {
        // The file the links were followed to must be the one the name
        // reaches (a link of /proc to a removed file is not): else it is
        // written through the name, by a copy over it.
        file_facts reached;
        if (facts_of_name(plan.target, reached) != 0 || reached.id != facts.id) {
            plan.target = name;
            plan.way = output_way::copy_over;
        } else if (!may_rename_over(folder, plan.base, facts)) {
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

bool same_output(const output_plan &a, const output_plan &b)
{
    // Devices are written as they are, and may take both.
    if (a.way == output_way::in_place || b.way == output_way::in_place)
        return false;
    if (a.exists || b.exists)
        return a.exists && b.exists && a.facts.id == b.facts.id;
    return a.folder == b.folder && same_name(a.base, b.base);
}

bool output_is(const output_plan &plan, const file_facts &file)
{
    return plan.exists && plan.way != output_way::in_place && plan.facts.id == file.id;
}

int open_output(const output_plan &plan, int slot, output_file &out)
{
    out = {};
    out.plan = plan;
    out.slot = slot;
    switch (plan.way) {
    case output_way::in_place:
        return open_for_writing(plan.name, out.fd);
    case output_way::replace:
        // Where no new file can be made beside a previous file (a folder
        // the user may not write, no free inodes), it is copied over it.
        if (int error = open_beside(out); error != 0 && !(plan.exists && plan.may_copy_over))
            return error;
        else if (error == 0)
            return 0;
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
        error = close_file(out.fd);
        out.fd = -1;
        break;
    case output_way::replace:
        // On the disk before it takes the name, so that not even a power
        // cut leaves a short file there.
        error = sync_file(out.fd);
        if (int closed = close_file(out.fd); error == 0)
            error = closed;
        out.fd = -1;
        if (error == 0)
            error = replace_in_folder(out.folder, out.new_name, out.plan.base);
        if (error == 0) {
            forget_new_file(out.slot);
            out.new_name.clear();
        }
        remove_new_file(out);
        break;
    case output_way::copy_over:
        // Waiting for another run's copy and taking the room are done
        // while a signal may still end the run: only the copy is held.
        error = prepare_copy_over(out.target_fd, out.written);
        if (error == 0) {
            hold_signals();
            error = copy_whole(out.fd, out.target_fd, out.written);
            release_signals();
        }
        close_if_open(out.fd);
        if (int closed = close_file(out.target_fd); error == 0)
            error = closed;
        out.target_fd = -1;
        break;
    }
    return error;
}

void discard_output(output_file &out)
{
    close_if_open(out.fd);
    close_if_open(out.target_fd);
    remove_new_file(out);
}
