// platform.h on POSIX systems, with Linux's calls where they help: files
// made and renamed relative to their folder, the kernel's rule for links
// in sticky folders, writeback started while the conversion goes on,
// room reserved before a copy, extended attributes kept, the streams
// named by /dev/stdout and /dev/fd/N.
#include "platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#ifdef __linux__
#include <sys/xattr.h>
#endif

namespace {

// The kernel gives up on a chain of this many symbolic links.
constexpr int LINK_HOPS_MAX = 40;

int error_or_zero(bool failed)
{
    return failed ? errno : 0;
}

file_facts facts_from(const struct stat &st)
{
    file_facts facts;
    facts.type = S_ISREG(st.st_mode) ? file_type::regular
                 : S_ISDIR(st.st_mode) ? file_type::directory
                                       : file_type::device;
    facts.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    facts.owner = static_cast<std::uint32_t>(st.st_uid);
    facts.group = static_cast<std::uint32_t>(st.st_gid);
    facts.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    facts.size = static_cast<std::uint64_t>(st.st_size);
    facts.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return facts;
}

// A folder where anyone may make files but only owners remove them: /tmp.
bool is_sticky_and_open_to_all(const struct stat &folder)
{
    return (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
}

// The folder's path for a call that takes one: "." for the current folder.
const char *folder_argument(const std::string &path)
{
    return path.empty() ? "." : path.c_str();
}

// The new files a signal removes: each its folder's descriptor, -1 while
// the slot is free or being changed, and its name.
volatile sig_atomic_t new_file_folder[NEW_FILE_SLOTS] = {-1, -1};
char new_file_name[NEW_FILE_SLOTS][NAME_BYTES_MAX + 1];

extern "C" void remove_new_files_and_end(int signal_number)
{
    for (int slot = 0; slot < NEW_FILE_SLOTS; ++slot)
        if (const int folder = new_file_folder[slot]; folder >= 0)
            unlinkat(folder, new_file_name[slot], 0);
    // Pending until the handler returns, then the signal's own action.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// The signals whose default ends the process, and which a handler may
// catch. The crash signals are caught on a stack of their own, so that
// even a stack overflow removes the new file; not where a sanitizer
// reports crashes itself.
const int ENDING_SIGNALS[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
const int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZER_CATCHES_CRASHES = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr bool SANITIZER_CATCHES_CRASHES = true;
#else
constexpr bool SANITIZER_CATCHES_CRASHES = false;
#endif
#else
constexpr bool SANITIZER_CATCHES_CRASHES = false;
#endif

// Installs the handler for a signal, in one call that also tells what
// was there: a signal ignored at start is given back its SIG_IGN, which
// also drops it where it came meanwhile, as the signals are held.
void catch_signal(int signal_number, int flags)
{
    struct sigaction now{}, was{};
    now.sa_handler = remove_new_files_and_end;
    sigfillset(&now.sa_mask);  // one handler at a time
    now.sa_flags = flags;
    if (sigaction(signal_number, &now, &was) == 0 && was.sa_handler == SIG_IGN)
        sigaction(signal_number, &was, nullptr);
}

// The handlers, installed when the first new file is noted: a run that
// makes no file (the help, a placement file that cannot be opened, a
// script written to a stream) has nothing to remove and leaves every
// signal to the system. Installed with the signals held, so that none
// comes while a signal ignored at start is briefly caught.
bool handlers_installed = false;

void install_handlers()
{
    handlers_installed = true;
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    for (int signal_number : ENDING_SIGNALS)
        catch_signal(signal_number, SA_RESTART);
#ifdef SIGRTMIN
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        catch_signal(signal_number, SA_RESTART);
#endif
    if (!SANITIZER_CATCHES_CRASHES) {
        // In zeroed memory, which costs nothing until a crash touches it.
        static char crash_stack[1 << 16];
        stack_t stack{};
        stack.ss_sp = crash_stack;
        stack.ss_size = sizeof crash_stack;
        sigaltstack(&stack, nullptr);
        for (int signal_number : CRASH_SIGNALS)
            catch_signal(signal_number, SA_RESTART | SA_ONSTACK);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

sigset_t signals_before_hold;

// What the standard streams were before they were redirected, for the
// outputs that name them. One that was closed when zirk started is a
// descriptor never open, so that an output naming it fails as writing to
// a closed descriptor does, rather than going to the null device that
// took its place.
constexpr int CLOSED_AT_START = std::numeric_limits<int>::max();
int standard_stream_at_start[3] = {0, 1, 2};

}  // namespace

void open_missing_standard_streams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        standard_stream_at_start[fd] = CLOSED_AT_START;
        // The lowest free descriptor is fd itself. Where there is no null
        // device, a pipe's end takes the place as well.
        if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) == fd)
            continue;
        int ends[2];
        if (pipe(ends) == 0)
            for (int end : ends)
                if (end > 2)
                    close(end);
    }
}

void take_arguments(int &, char **&) {}

int open_input(const char *name)
{
    return open(name, O_RDONLY | O_CLOEXEC);
}

int facts_of_name(const std::string &name, file_facts &facts)
{
    struct stat st;
    if (stat(name.c_str(), &st) != 0)
        return errno;
    facts = facts_from(st);
    return 0;
}

int facts_of_open_file(int fd, file_facts &facts)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return errno;
    facts = facts_from(st);
    return 0;
}

int follow_links(const std::string &name, std::string &target)
{
    std::string path = name;
    for (int hops = 0;; ++hops) {
        struct stat link;
        const bool found = lstat(path.c_str(), &link) == 0;
        if (!found && errno != ENOENT)
            return errno;
        if (!found || !S_ISLNK(link.st_mode)) {
            target = path;  // the file, or where a new one goes
            return 0;
        }
        if (hops == LINK_HOPS_MAX)
            return ELOOP;
        std::string folder, base;
        split_path(path, folder, base);
        // The kernel follows a link in a sticky folder open to all only for
        // the link's owner or when the folder's owner owns the link.
        struct stat folder_st;
        if (stat(folder_argument(folder), &folder_st) != 0)
            return errno;
        if (is_sticky_and_open_to_all(folder_st) && link.st_uid != geteuid() && link.st_uid != folder_st.st_uid)
            return EACCES;
        std::vector<char> to(static_cast<std::size_t>(link.st_size) + 2);
        const ssize_t size = readlink(path.c_str(), to.data(), to.size());
        if (size < 0)
            return errno;
        if (static_cast<std::size_t>(size) >= to.size())
            return ENAMETOOLONG;  // the link grew meanwhile
        const std::string next(to.data(), static_cast<std::size_t>(size));
        path = next.starts_with('/') ? next : folder + next;
    }
}

void split_path(const std::string &path, std::string &folder, std::string &base)
{
    const std::size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    base = slash == std::string::npos ? path : path.substr(slash + 1);
}

bool same_name(const std::string &a, const std::string &b)
{
    return a == b;
}

int open_folder(const std::string &path, output_folder &folder)
{
#ifdef O_PATH
    constexpr int how = O_PATH | O_DIRECTORY | O_CLOEXEC;  // no need to read the folder
#else
    constexpr int how = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    folder.path = path;
    folder.fd = open(folder_argument(path), how);
    return error_or_zero(folder.fd < 0);
}

void close_folder(output_folder &folder)
{
    if (folder.fd >= 0)
        close(folder.fd);
    folder.fd = -1;
}

int facts_of_folder(const output_folder &folder, file_facts &facts)
{
    return facts_of_open_file(folder.fd, facts);
}

int check_writable(const std::string &target)
{
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return errno;
    // Root passes the check whatever the bits; the file's mode still says
    // that it is to be kept, as rm asks root before removing such a file.
    struct stat st;
    if (geteuid() == 0 && stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return EACCES;
    return 0;
}

bool may_write_into(const output_folder &folder, const file_facts &target)
{
    struct stat st;
    const uid_t user = geteuid();
    return fstat(folder.fd, &st) != 0 || !is_sticky_and_open_to_all(st) || target.owner == user ||
           target.owner == st.st_uid;
}

namespace {

// Whether base in folder is on another mount than the folder: the mount
// point of a bind-mounted file. Where the file system cannot tell, no.
bool is_mounted_over(const output_folder &folder, const std::string &base)
{
#ifdef __linux__
    struct {
        file_handle handle;
        unsigned char bytes[MAX_HANDLE_SZ];
    } room{};
    int file_mount = 0, folder_mount = 0;
    room.handle.handle_bytes = MAX_HANDLE_SZ;
    if (name_to_handle_at(folder.fd, base.c_str(), &room.handle, &file_mount, 0) != 0)
        return false;
    room.handle.handle_bytes = MAX_HANDLE_SZ;
    if (name_to_handle_at(folder.fd, "", &room.handle, &folder_mount, AT_EMPTY_PATH) != 0)
        return false;
    return file_mount != folder_mount;
#else
    (void)folder, (void)base;
    return false;
#endif
}

}  // namespace

bool may_rename_over(const output_folder &folder, const std::string &base, const file_facts &target)
{
    if (is_mounted_over(folder, base))
        return false;
    struct stat st;
    const uid_t user = geteuid();
    return user == 0 || fstat(folder.fd, &st) != 0 || !(st.st_mode & S_ISVTX) || target.owner == user ||
           st.st_uid == user;
}

int create_exclusively(const output_folder &folder, const std::string &name, bool temporary, int &fd)
{
    fd = openat(folder.fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    if (temporary)
        unlinkat(folder.fd, name.c_str(), 0);  // open, it stays until closed
    return 0;
}

int create_unnamed(const output_folder &folder, int &fd)
{
#ifdef O_TMPFILE
    fd = openat(folder.fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    return error_or_zero(fd < 0);
#else
    (void)folder, (void)fd;
    return EOPNOTSUPP;
#endif
}

std::string temporary_folder()
{
    const char *tmpdir = std::getenv("TMPDIR");
    return tmpdir && *tmpdir ? tmpdir : "/tmp";
}

std::string backup_folder()
{
    const char *tmpdir = std::getenv("TMPDIR");
    return tmpdir && *tmpdir ? tmpdir : "/var/tmp";
}

std::vector<std::string> backup_lookout_folders()
{
    return {"/var/tmp", "/tmp"};
}

bool may_trust_backup(const file_facts &found, const file_facts &of)
{
    // A file takes its maker's group, or one the maker is in.
    return found.owner == geteuid() || found.owner == 0 || found.owner == of.owner || (of.mode & S_IWOTH) != 0 ||
           ((of.mode & S_IWGRP) != 0 && found.group == of.group);
}

bool birth_of_open_file([[maybe_unused]] int fd, [[maybe_unused]] std::int64_t &born)
{
#ifdef STATX_BTIME
    struct statx st;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &st) != 0 || !(st.stx_mask & STATX_BTIME))
        return false;
    born = static_cast<std::int64_t>(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec;
    return true;
#else
    return false;
#endif
}

int set_modified_time(int fd, std::int64_t when)
{
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {static_cast<time_t>(when / 1000000000), static_cast<long>(when % 1000000000)}};
    return futimens(fd, times) == 0 ? 0 : errno;
}

int open_kept_file(const std::string &name)
{
    return open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
}

std::string absolute_path(const std::string &path)
{
    if (path.starts_with('/'))
        return path;
    std::vector<char> folder(4096);
    while (getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE)
            return path;
        folder.resize(folder.size() * 2);
    }
    std::string whole = folder.data();
    if (!whole.ends_with('/'))
        whole += '/';
    return whole + path;
}

std::uint64_t process_number()
{
    return static_cast<std::uint64_t>(getpid());
}

int keep_what_users_see(int fd, const std::string &target)
{
    struct stat st;
    if (stat(target.c_str(), &st) != 0)
        return errno;
    // The owner where the run may give it, else the group, as sed -i does;
    // then the bits, which a change of owner may clear. Only the right to
    // give them may be missing.
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
        if (errno != EPERM)
            return errno;
        if (fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0 && errno != EPERM)
            return errno;
    }
    if (fchmod(fd, st.st_mode & 07777) != 0)
        return errno;
#ifdef __linux__
    // The extended attributes, the access lists among them, set after the
    // bits so that those agree with the list; where the file system has
    // none, or the run may not set them, there is nothing to keep.
    const ssize_t size = listxattr(target.c_str(), nullptr, 0);
    if (size <= 0)
        return 0;
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t got = listxattr(target.c_str(), names.data(), names.size());
    for (std::size_t at = 0; got > 0 && at < static_cast<std::size_t>(got); at += std::strlen(names.data() + at) + 1) {
        const char *attribute = names.data() + at;
        const ssize_t value_size = getxattr(target.c_str(), attribute, nullptr, 0);
        if (value_size < 0)
            continue;
        std::vector<char> value(static_cast<std::size_t>(value_size) + 1);
        const ssize_t value_got = getxattr(target.c_str(), attribute, value.data(), value.size());
        if (value_got >= 0)
            fsetxattr(fd, attribute, value.data(), static_cast<std::size_t>(value_got), 0);
    }
#endif
    return 0;
}

int give_new_file_mode(int fd)
{
    const mode_t mask = umask(0);
    umask(mask);
    return error_or_zero(fchmod(fd, 0666 & ~mask) != 0);
}

#ifdef __linux__
namespace {

// What a write-back call returned: a file system without it leaves the
// whole file to the final sync.
int writeback_result(int returned)
{
    return returned == 0 || errno == ENOSYS || errno == EOPNOTSUPP || errno == ESPIPE ? 0 : errno;
}

}  // namespace

bool can_start_writeback()
{
    return true;
}

int start_writeback(int fd, std::uint64_t offset, std::uint64_t size)
{
    return writeback_result(
        sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE));
}

int wait_writeback(int fd, std::uint64_t offset, std::uint64_t size)
{
    return writeback_result(sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(size),
                                            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                                SYNC_FILE_RANGE_WAIT_AFTER));
}
#else
bool can_start_writeback()
{
    return false;
}

int start_writeback(int, std::uint64_t, std::uint64_t)
{
    return 0;
}

int wait_writeback(int, std::uint64_t, std::uint64_t)
{
    return 0;
}
#endif

int sync_file(int fd)
{
    return error_or_zero(fsync(fd) != 0);
}

int sync_folder(const output_folder &folder)
{
    // The folder is held without the right to read it, which fsync needs.
    const int fd = openat(folder.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = error_or_zero(fsync(fd) != 0);
    close(fd);
    return error;
}

int close_file(int fd)
{
    // Linux closes the file even when close is interrupted.
    return error_or_zero(close(fd) != 0 && errno != EINTR);
}

int replace_in_folder(const output_folder &folder, const std::string &from, const std::string &to)
{
    return error_or_zero(renameat(folder.fd, from.c_str(), folder.fd, to.c_str()) != 0);
}

int remove_in_folder(const output_folder &folder, const std::string &name)
{
    return error_or_zero(unlinkat(folder.fd, name.c_str(), 0) != 0);
}

int open_for_writing(const std::string &name, int &fd)
{
    fd = open(name.c_str(), O_WRONLY | O_CLOEXEC);
    return error_or_zero(fd < 0);
}

namespace {


int stream_at_start(int fd)
{
    return fd >= 0 && fd <= 2 ? standard_stream_at_start[fd] : fd;
}

}  // namespace

int stream_named(const std::string &name)
{
    if (name == "/dev/stdout")
        return stream_at_start(1);
    if (name == "/dev/stderr")
        return stream_at_start(2);
    for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
        if (!std::string_view(name).starts_with(folder))
            continue;
        const std::string_view number = std::string_view(name).substr(folder.size());
        int fd = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
        if (error == std::errc() && end == number.data() + number.size() && !number.empty() &&
            number.find_first_not_of("0123456789") == std::string_view::npos)
            return stream_at_start(fd);
    }
    return -1;
}

int share_stream(int fd, int &copy)
{
    copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    return error_or_zero(copy < 0);
}

void redirect_standard_stream(int from, int to)
{
    if (standard_stream_at_start[to] == to)
        standard_stream_at_start[to] = fcntl(to, F_DUPFD_CLOEXEC, 3);
    const int source = from >= 0 ? from : open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (source >= 0)
        dup2(source, to);
    if (from < 0 && source >= 0 && source != to)
        close(source);
}

int open_for_copy_over(const std::string &name, int &fd)
{
    fd = open(name.c_str(), O_RDWR | O_CLOEXEC);
    return error_or_zero(fd < 0);
}

int open_to_lock(const std::string &name, int &fd)
{
    fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    return error_or_zero(fd < 0);
}

bool can_drop_cached_pages()
{
#ifdef POSIX_FADV_DONTNEED
    return true;
#else
    return false;
#endif
}

void drop_cached_pages(const std::string &name)
{
#ifdef POSIX_FADV_DONTNEED
    // The name is the file's own, its links followed already: a link put
    // there meanwhile is not followed to a device.
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0)
        return;
    struct stat facts;
    if (fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode))
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
#else
    static_cast<void>(name);
#endif
}

int lock_file(int fd)
{
    while (flock(fd, LOCK_EX) != 0)  // released by the close
        if (errno != EINTR)
            return errno;
    return 0;
}

int reserve_room(int fd, std::uint64_t size)
{
    rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur)
        return EFBIG;
#ifdef __linux__
    if (size != 0 && fallocate(fd, 0, 0, static_cast<off_t>(size)) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
#else
    (void)fd;
#endif
    return 0;
}

int cut_file(int fd, std::uint64_t size)
{
    while (ftruncate(fd, static_cast<off_t>(size)) != 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

long read_at(int fd, char *bytes, std::size_t size, std::uint64_t offset)
{
    return pread(fd, bytes, size, static_cast<off_t>(offset));
}

long write_at(int fd, const char *bytes, std::size_t size, std::uint64_t offset)
{
    return pwrite(fd, bytes, size, static_cast<off_t>(offset));
}

long read_some(int fd, char *bytes, std::size_t size)
{
    return read(fd, bytes, size);
}

long write_some(int fd, const char *bytes, std::size_t size)
{
    return write(fd, bytes, size);
}

void catch_signals()
{
    // From the start, as the help and the banner may meet them too.
    std::signal(SIGXFSZ, SIG_IGN);  // a file size limit fails the write instead
    std::signal(SIGPIPE, SIG_IGN);  // a closed pipe fails the write instead
}

void note_new_file(int slot, const output_folder &folder, const std::string &name)
{
    if (!handlers_installed)
        install_handlers();
    new_file_folder[slot] = -1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const std::size_t size = std::min(name.size(), sizeof new_file_name[slot] - 1);
    std::memcpy(new_file_name[slot], name.data(), size);
    new_file_name[slot][size] = '\0';
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the name whole before the handler may read it
    new_file_folder[slot] = folder.fd;
}

void forget_new_file(int slot)
{
    new_file_folder[slot] = -1;
}

void hold_signals()
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &signals_before_hold);
}

void release_signals()
{
    sigprocmask(SIG_SETMASK, &signals_before_hold, nullptr);
}

void hold_signals_for_thread()
{
    sigset_t held;
    sigfillset(&held);
    for (int signal_number : CRASH_SIGNALS)
        sigdelset(&held, signal_number);
    pthread_sigmask(SIG_BLOCK, &held, &signals_before_hold);
}
