#include "system_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <shellapi.h>

#include <vector>
#endif

#ifndef O_BINARY
#define O_BINARY 0  // the script's CR LF line ends are written as they are
#endif

namespace {

#ifdef _WIN32
constexpr const char *PATH_SEPARATORS = "/\\:";
#else
constexpr const char *PATH_SEPARATORS = "/";
#endif

#ifdef _WIN32

std::wstring wide(const char *utf8)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), size);
    text.pop_back();  // the terminating NUL
    return text;
}

std::string utf8(const wchar_t *text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    bytes.pop_back();
    return bytes;
}

// A file's type and permission bits, looked up by its UTF-8 name.
using file_status = struct _stat64;

int status_of(const char *name, file_status *st)
{
    return _wstat64(wide(name).c_str(), st);
}

int remove_name(const wchar_t *name)
{
    return _wremove(name);
}

// The new script while it exists, for the signal handler to remove.
const wchar_t *volatile new_script_name = nullptr;
std::wstring new_script_wide;

void note_new_script(const std::string &name)
{
    new_script_wide = wide(name.c_str());
    new_script_name = new_script_wide.c_str();
}

#else

using file_status = struct stat;

int status_of(const char *name, file_status *st)
{
    return stat(name, st);
}

int remove_name(const char *name)
{
    return unlink(name);  // what a signal handler may call
}

// The new script while it exists, for the signal handler to remove.
const char *volatile new_script_name = nullptr;

void note_new_script(const std::string &name)
{
    new_script_name = name.c_str();
}

#endif

extern "C" void remove_new_script_and_end(int signal_number)
{
    if (auto name = new_script_name)
        remove_name(name);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

std::string folder_of(const std::string &path)
{
    const std::size_t slash = path.find_last_of(PATH_SEPARATORS);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string base_of(const std::string &path)
{
    const std::size_t slash = path.find_last_of(PATH_SEPARATORS);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

#ifdef _WIN32

// A name no other run takes: the process number and a count, the file
// created only when it does not exist yet.
int create_new_file(std::string &name_template)
{
    static unsigned count;
    const std::size_t stem = name_template.size() - 6;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tail[16];
        std::snprintf(tail, sizeof tail, "%06x",
                      static_cast<unsigned>((GetCurrentProcessId() * 131u + count++) & 0xffffffu));
        name_template.replace(stem, 6, tail);
        int fd = open_file(name_template.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The script itself: Windows has no links to follow here.
std::string file_led_to(const char *name)
{
    return name;
}

// Whether a name is one of the devices that every folder holds, NUL or CON.
bool is_device_name(const std::string &name)
{
    std::string base = base_of(name).substr(0, base_of(name).find('.'));
    for (char &c : base)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    for (const char *device : {"NUL", "CON", "PRN", "AUX", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"})
        if (base == device)
            return true;
    return false;
}

// Windows files have no permission bits to keep: a new file is a file
// like any other.
bool keep_what_users_see(int, const file_status &)
{
    return true;
}

bool give_new_file_mode(int)
{
    return true;
}

bool sync_file(int fd)
{
    return _commit(fd) == 0;
}

bool replace_file(const char *from, const char *to)
{
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = EACCES;
    return false;
}

int remove_file(const char *name)
{
    return _wremove(wide(name).c_str());
}

void empty_file(int fd)
{
    _chsize(fd, 0);
}

#else

int create_new_file(std::string &name_template)
{
    return mkstemp(name_template.data());
}

// Where the symbolic links that name may be lead, however many there are:
// the file a new script replaces, in its own folder.
std::string file_led_to(const char *name)
{
    std::string path = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        char link[PATH_MAX];
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        const ssize_t size = readlink(path.c_str(), link, sizeof link);
        if (size <= 0 || static_cast<std::size_t>(size) == sizeof link)
            break;
        const std::string to(link, static_cast<std::size_t>(size));
        path = to[0] == '/' ? to : folder_of(path) + to;
    }
    return path;
}

// Names under /dev stand for devices and for open files, such as
// /dev/stdout, which are to be written as they are.
bool is_device_name(const std::string &name)
{
    return name.starts_with("/dev/");
}

// The previous script's permission bits, and its owner where the run may
// give it one.
bool keep_what_users_see(int fd, const file_status &previous)
{
    [[maybe_unused]] int owned = fchown(fd, previous.st_uid, previous.st_gid);
    return fchmod(fd, previous.st_mode & 07777) == 0;
}

// What a file created anew gets: 0666 less the umask, as from open.
bool give_new_file_mode(int fd)
{
    const mode_t mask = umask(0);
    umask(mask);
    return fchmod(fd, 0666 & ~mask) == 0;
}

bool sync_file(int fd)
{
    return fsync(fd) == 0;
}

bool replace_file(const char *from, const char *to)
{
    return std::rename(from, to) == 0;
}

int remove_file(const char *name)
{
    return unlink(name);
}

void empty_file(int fd)
{
    // A failure to empty it leaves nothing better to do than remove it, so
    // the result is not looked at.
    [[maybe_unused]] int emptied = ftruncate(fd, 0);
}

#endif

// Opens the script in place, as a file of that name is opened for writing:
// created when missing, emptied when there.
bool open_in_place(const char *name, script_file &script)
{
    script.target = name;
    script.temp.clear();
    script.fd = open_file(name, O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0666);
    return script.fd >= 0;
}

void remove_new_script(script_file &script)
{
    new_script_name = nullptr;
    remove_file(script.temp.c_str());
    script.temp.clear();
}

}  // namespace

bool is_directory(const char *name)
{
    file_status st;
    return status_of(name, &st) == 0 && S_ISDIR(st.st_mode);
}

bool open_script(const char *name, script_file &script)
{
    if (is_device_name(name))
        return open_in_place(name, script);
    script.target = file_led_to(name);
    file_status previous;
    const bool exists = status_of(script.target.c_str(), &previous) == 0;
    if (exists && !S_ISREG(previous.st_mode))
        return open_in_place(name, script);

    script.temp = folder_of(script.target) + "." + base_of(script.target) + ".XXXXXX";
    script.fd = create_new_file(script.temp);
    if (script.fd < 0)  // no new file beside it: the folder may still let the script be written
        return open_in_place(name, script);
    note_new_script(script.temp);
    if (!(exists ? keep_what_users_see(script.fd, previous) : give_new_file_mode(script.fd))) {
        int error = errno;
        close(script.fd);
        script.fd = -1;
        remove_new_script(script);
        errno = error;
        return false;
    }
    return true;
}

bool commit_script(script_file &script)
{
    const bool in_place = script.temp.empty();
    // A new script is on the disk before it takes the name, so that not
    // even a power cut leaves a short script there.
    bool done = in_place || sync_file(script.fd);
    int error = errno;
    if (close(script.fd) != 0 && done) {
        done = false;
        error = errno;
    }
    script.fd = -1;
    if (in_place) {
        if (done)
            script.target.clear();
        errno = error;
        return done;
    }
    if (done && !replace_file(script.temp.c_str(), script.target.c_str())) {
        done = false;
        error = errno;
    }
    if (!done) {
        remove_new_script(script);
        errno = error;
        return false;
    }
    new_script_name = nullptr;
    script.temp.clear();
    script.target.clear();
    return true;
}

void discard_script(script_file &script)
{
    if (!script.temp.empty()) {
        if (script.fd >= 0)
            close(script.fd);
        script.fd = -1;
        remove_new_script(script);
        script.target.clear();  // the previous script is not to be touched
        return;
    }
    // Written in place: a regular script is emptied, through the open file
    // or by its name when it is closed already, and its name removed when
    // it is the script itself, not a symbolic link to it. Once only.
    if (script.target.empty())
        return;
    const std::string name = std::exchange(script.target, std::string());
    file_status st;
    if (status_of(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (script.fd >= 0)
            close(script.fd);
        script.fd = -1;
        return;
    }
    if (script.fd < 0)
        script.fd = open_file(name.c_str(), O_WRONLY | O_BINARY);
    if (script.fd >= 0) {
        empty_file(script.fd);
        close(script.fd);
    }
    script.fd = -1;
#ifdef _WIN32
    remove_file(name.c_str());
#else
    if (lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        unlink(name.c_str());
#endif
}

#ifdef _WIN32

// Windows has no inode numbers: a file is known by its volume and index.
bool is_same_file(int fd, const char *name)
{
    HANDLE other = CreateFileW(wide(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (other == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION a, b;
    bool same = GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &a) &&
                GetFileInformationByHandle(other, &b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(other);
    return same;
}

void set_signals()
{
    for (int signal_number : {SIGINT, SIGTERM})
        std::signal(signal_number, remove_new_script_and_end);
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

int open_file(const char *name, int flags, int mode)
{
    return _wopen(wide(name).c_str(), flags, mode);
}

#else

bool is_same_file(int fd, const char *name)
{
    struct stat a, b;
    return fstat(fd, &a) == 0 && stat(name, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void take_arguments(int &, char **&) {}

int open_file(const char *name, int flags, int mode)
{
    return open(name, flags, mode);
}

void set_signals()
{
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal_number, remove_new_script_and_end);
}

#endif
