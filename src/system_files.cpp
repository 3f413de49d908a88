#include "system_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

bool is_directory(const char *name)
{
    struct stat st;
    return stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

#ifdef _WIN32

// Windows has no inode numbers: a file is known by its volume and index.
bool is_same_file(int fd, const char *name)
{
    HANDLE other = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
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

void discard_script(int fd, const char *name)
{
    if (fd >= 0) {
        _chsize(fd, 0);
        close(fd);
    }
    std::remove(name);
}

void report_file_size_limit_as_write_error() {}

#else

bool is_same_file(int fd, const char *name)
{
    struct stat a, b;
    return fstat(fd, &a) == 0 && stat(name, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void discard_script(int fd, const char *name)
{
    // A failure to empty it leaves nothing better to do than remove it, so
    // the result is not looked at.
    [[maybe_unused]] int emptied = fd >= 0 ? ftruncate(fd, 0) : truncate(name, 0);
    if (fd >= 0)
        close(fd);
    struct stat st;
    if (lstat(name, &st) == 0 && S_ISREG(st.st_mode))
        unlink(name);
}

void report_file_size_limit_as_write_error()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

#endif
