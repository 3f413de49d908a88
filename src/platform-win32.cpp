// platform.h on Windows: names in UTF-16 for the system and UTF-8 for the
// rest of zirk, files known by their volume and index, devices (NUL, CON,
// COM1 and the like) told by the type of the file they open, a read-only
// script refused, and Ctrl-C, Ctrl-Break and a closed console window
// removing the new files before the process ends.
#include "platform.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char *PATH_SEPARATORS = "/\\:";

std::wstring wide(const std::string &utf8)
{
    if (utf8.empty())
        return std::wstring();
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(std::max(size, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
    return text;
}

std::string utf8(const wchar_t *text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    bytes.pop_back();  // the terminating NUL
    return bytes;
}

// The errno for the system's last error, as the C library would give it.
int last_errno()
{
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    default:
        return EIO;
    }
}

int error_or_zero(bool failed)
{
    return failed ? errno : 0;
}

HANDLE handle_of(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

file_facts facts_from(HANDLE file)
{
    file_facts facts;
    const DWORD kind = GetFileType(file);
    BY_HANDLE_FILE_INFORMATION info{};
    if (kind != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)) {
        facts.type = file_type::device;  // NUL, CON, COM1, a pipe
        return facts;
    }
    facts.type = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? file_type::directory : file_type::regular;
    facts.id = {info.dwVolumeSerialNumber,
                static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
    facts.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    return facts;
}

// Opens a file or folder by name only to look at it.
HANDLE open_to_look(const std::string &name)
{
    return CreateFileW(wide(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The folder's path with the name in it.
std::wstring in_folder(const output_folder &folder, const std::string &name)
{
    return wide(folder.path + name);
}

// Opens or creates a file for the run's C library calls. New files are
// shared for deletion, so that the console's handler can remove one the
// run still holds open.
int open_file(const std::wstring &name, DWORD access, DWORD disposition, DWORD flags, int mode)
{
    HANDLE file = CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              disposition, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = last_errno();
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), mode);
    if (fd < 0) {
        CloseHandle(file);
        errno = EMFILE;
    }
    return fd;
}

// The new files an ending event removes, each by its whole name; set
// before the slot is marked in use. The console's handler runs on a
// thread of its own, so the marks are atomic.
std::wstring new_file_name[NEW_FILE_SLOTS];
std::atomic<bool> new_file_noted[NEW_FILE_SLOTS];
// While a copy over a script is under way, the handler waits for it.
std::atomic<bool> signals_held;

void remove_new_files()
{
    for (int slot = 0; slot < NEW_FILE_SLOTS; ++slot)
        if (new_file_noted[slot].exchange(false))
            DeleteFileW(new_file_name[slot].c_str());
}

extern "C" void remove_new_files_and_end(int signal_number)
{
    remove_new_files();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Ctrl-C, Ctrl-Break, a closed console window, a logoff or a shutdown:
// the new files go, then the system ends the process as it would have.
BOOL WINAPI remove_new_files_on_console_event(DWORD)
{
    while (signals_held)
        Sleep(10);
    remove_new_files();
    return FALSE;
}

}  // namespace

void open_missing_standard_streams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) != -1 && _get_osfhandle(fd) != -2)
            continue;
        const int null = _wopen(L"NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (null >= 0 && null != fd) {
            _dup2(null, fd);
            _close(null);
        }
    }
}

void take_arguments(int &argc, char **&argv)
{
    static std::vector<std::string> arguments;
    static std::vector<char *> pointers;
    int count = 0;
    wchar_t **typed = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!typed)
        return;
    for (int i = 0; i < count; ++i)
        arguments.push_back(utf8(typed[i]));
    LocalFree(typed);
    for (std::string &argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    argc = count;
    argv = pointers.data();
    SetConsoleOutputCP(CP_UTF8);
}

int open_input(const char *name)
{
    return _wopen(wide(name).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int facts_of_name(const std::string &name, file_facts &facts)
{
    HANDLE file = open_to_look(name);
    if (file == INVALID_HANDLE_VALUE)
        return last_errno();
    facts = facts_from(file);
    CloseHandle(file);
    return 0;
}

int facts_of_open_file(int fd, file_facts &facts)
{
    HANDLE file = handle_of(fd);
    if (file == INVALID_HANDLE_VALUE)
        return EBADF;
    facts = facts_from(file);
    return 0;
}

int follow_links(const std::string &name, std::string &target)
{
    // Windows follows its links itself when the file is opened or replaced.
    target = name;
    return 0;
}

void split_path(const std::string &path, std::string &folder, std::string &base)
{
    const std::size_t separator = path.find_last_of(PATH_SEPARATORS);
    folder = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
    base = separator == std::string::npos ? path : path.substr(separator + 1);
}

bool same_name(const std::string &a, const std::string &b)
{
    // Names in a folder are the same whatever the case of their letters,
    // and Windows drops the dots and spaces that end a name.
    auto as_stored = [](const std::string &name) {
        std::wstring text = wide(name);
        text.erase(text.find_last_not_of(L". ") + 1);
        return text;
    };
    const std::wstring wide_a = as_stored(a), wide_b = as_stored(b);
    return CompareStringOrdinal(wide_a.data(), static_cast<int>(wide_a.size()), wide_b.data(),
                                static_cast<int>(wide_b.size()), TRUE) == CSTR_EQUAL;
}

int open_folder(const std::string &path, output_folder &folder)
{
    folder.path = path;
    folder.fd = -1;
    const DWORD attributes = GetFileAttributesW(path.empty() ? L"." : wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return last_errno();
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? 0 : ENOTDIR;
}

void close_folder(output_folder &folder)
{
    folder.path.clear();
}

int facts_of_folder(const output_folder &folder, file_facts &facts)
{
    return facts_of_name(folder.path.empty() ? "." : folder.path, facts);
}

int check_writable(const std::string &target)
{
    const DWORD attributes = GetFileAttributesW(wide(target).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return last_errno();
    return attributes & FILE_ATTRIBUTE_READONLY ? EACCES : 0;
}

bool may_rename_over(const output_folder &, const std::string &, const file_facts &)
{
    return true;
}

bool may_write_into(const output_folder &, const file_facts &)
{
    return true;
}

int create_exclusively(const output_folder &folder, const std::string &name, bool temporary, int &fd)
{
    const DWORD flags = temporary ? FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE : FILE_ATTRIBUTE_NORMAL;
    fd = open_file(in_folder(folder, name), GENERIC_READ | GENERIC_WRITE, CREATE_NEW, flags, _O_BINARY);
    return error_or_zero(fd < 0);
}

int create_unnamed(const output_folder &, int &)
{
    return EOPNOTSUPP;  // a temporary file here has a name until it is closed
}

std::string temporary_folder()
{
    wchar_t path[MAX_PATH + 1];
    const DWORD size = GetTempPathW(MAX_PATH + 1, path);
    return size == 0 || size > MAX_PATH ? std::string(".\\") : utf8(path);
}

std::string backup_folder()
{
    return temporary_folder();
}

std::vector<std::string> backup_lookout_folders()
{
    return {};
}

bool may_trust_backup(const file_facts &, const file_facts &)
{
    return true;
}

// No birth time is read here: a backup left by a copy over is then always
// taken for the script's, as it may be.
bool birth_of_open_file(int, std::int64_t &)
{
    return false;
}

int set_modified_time(int, std::int64_t)
{
    return ENOSYS;
}

int open_kept_file(const std::string &name)
{
    // The folder is the user's own.
    return open_input(name.c_str());
}

std::string absolute_path(const std::string &path)
{
    std::vector<wchar_t> whole(32768);
    const DWORD size = GetFullPathNameW(wide(path).c_str(), static_cast<DWORD>(whole.size()), whole.data(), nullptr);
    return size == 0 || size >= whole.size() ? path : utf8(whole.data());
}

std::uint64_t process_number()
{
    return GetCurrentProcessId();
}

// A Windows file has no permission bits or owner that a new file would
// lose: it gets the folder's access list as the previous one did.
int keep_what_users_see(int, const std::string &)
{
    return 0;
}

int give_new_file_mode(int)
{
    return 0;
}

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

int sync_file(int fd)
{
    return error_or_zero(_commit(fd) != 0);
}

// NTFS writes a new name to its journal itself.
int sync_folder(const output_folder &)
{
    return 0;
}

int close_file(int fd)
{
    return error_or_zero(_close(fd) != 0);
}

int replace_in_folder(const output_folder &folder, const std::string &from, const std::string &to)
{
    if (MoveFileExW(in_folder(folder, from).c_str(), in_folder(folder, to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return last_errno();
}

int remove_in_folder(const output_folder &folder, const std::string &name)
{
    return DeleteFileW(in_folder(folder, name).c_str()) ? 0 : last_errno();
}

int open_for_writing(const std::string &name, int &fd)
{
    fd = open_file(wide(name), GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, _O_BINARY);
    return error_or_zero(fd < 0);
}

// The console is a device, CON, written as it is: no other name stands
// for a stream of the run's.
int stream_named(const std::string &)
{
    return -1;
}

int share_stream(int fd, int &copy)
{
    copy = _dup(fd);
    return error_or_zero(copy < 0);
}

void redirect_standard_stream(int from, int to)
{
    const int source = from >= 0 ? from : _wopen(L"NUL", _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (source >= 0)
        _dup2(source, to);
    if (from < 0 && source >= 0 && source != to)
        _close(source);
}

int open_for_copy_over(const std::string &name, int &fd)
{
    fd = open_file(wide(name), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, _O_BINARY);
    return error_or_zero(fd < 0);
}

int open_to_lock(const std::string &, int &fd)
{
    // Windows renames nothing over a file that is open, so a replace
    // cannot hold the previous file while it renames: a copy over it
    // checks the file under its own lock instead.
    fd = -1;
    return EOPNOTSUPP;
}

// Windows has no call to drop a file's cached pages ahead of time.
bool can_drop_cached_pages()
{
    return false;
}

void drop_cached_pages(const std::string &) {}

int lock_file(int fd)
{
    // Runs take turns by locking the file's last possible byte, which no
    // reader of the script needs; released by the close.
    OVERLAPPED far_end{};
    far_end.Offset = 0xffffffff;
    far_end.OffsetHigh = 0x7fffffff;
    if (LockFileEx(handle_of(fd), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &far_end))
        return 0;
    return last_errno();
}

int reserve_room(int, std::uint64_t)
{
    // The part past the old end, written before the old bytes are, takes
    // the room on Windows.
    return 0;
}

int cut_file(int fd, std::uint64_t size)
{
    return _chsize_s(fd, static_cast<long long>(size));
}

long read_at(int fd, char *bytes, std::size_t size, std::uint64_t offset)
{
    if (_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0)
        return -1;
    return read_some(fd, bytes, size);
}

long write_at(int fd, const char *bytes, std::size_t size, std::uint64_t offset)
{
    if (_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0)
        return -1;
    return write_some(fd, bytes, size);
}

long read_some(int fd, char *bytes, std::size_t size)
{
    return _read(fd, bytes, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}

long write_some(int fd, const char *bytes, std::size_t size)
{
    return _write(fd, bytes, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}

void catch_signals()
{
    // Ctrl-C and the other console events come to the console's handler;
    // the C library's own signals to this one.
    SetConsoleCtrlHandler(remove_new_files_on_console_event, TRUE);
    for (int signal_number : {SIGTERM, SIGABRT, SIGSEGV, SIGILL, SIGFPE})
        std::signal(signal_number, remove_new_files_and_end);
}

void note_new_file(int slot, const output_folder &folder, const std::string &name)
{
    new_file_noted[slot] = false;
    new_file_name[slot] = in_folder(folder, name);
    new_file_noted[slot] = true;
}

void forget_new_file(int slot)
{
    new_file_noted[slot] = false;
}

void hold_signals()
{
    signals_held = true;
}

void release_signals()
{
    signals_held = false;
}

// A console's events are the only signals here, and none is a crash.
void hold_signals_for_thread()
{
    hold_signals();
}
