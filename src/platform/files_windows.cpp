// platform/files_windows.cpp: Windows file access for the archive layer. Names are UTF-8 and go
// through the wide calls, so any character works; the descriptor is the C runtime's over the
// Windows handle.
#include "platform/files.h"
#include "platform/disk_path.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

namespace {

// Each UTF-8 byte yields at most one UTF-16 unit, so any path that fits in MaxDiskPath bytes also
// fits in this many wide characters.
constexpr int MaxWidePath = MaxDiskPath;

// Converts the string with its nul. The conversion fails, and so does this, on invalid UTF-8 or
// when the result would pass MaxWidePath units; callers treat that as not found.
bool Widen(const char* path, wchar_t* wide) {
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, MaxWidePath);
    return n > 0;
}

// Maps the Windows errors the callers meet onto errno values; any code not listed becomes EIO.
int32_t ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_INVALID_DRIVE: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        default: return EIO;
    }
}

// A regular file: on a disk and not a directory (devices such as NUL or COM1, pipes and
// directories are not files).
bool IsRegularFile(const wchar_t* wide) {
    // A missing path gives INVALID_FILE_ATTRIBUTES, so it counts as not regular.
    const DWORD attributes = GetFileAttributesW(wide);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
}

}  // namespace

int32_t OpenDiskFile(PlatformFile* file, const char* path) {
    // Set first so that every failure leaves the file closed.
    file->fd = -1;
    wchar_t wide[MaxWidePath];
    if (!Widen(path, wide)) return ENOENT;
    // Others may read, write and delete meanwhile, as on a POSIX system.
    const HANDLE handle =
        CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A directory refuses to open as a file: it reads as absent.
        if (error == ERROR_ACCESS_DENIED) {
            const DWORD attributes = GetFileAttributesW(wide);
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                return ENOENT;
            }
        }
        return ErrnoOf(error);
    }
    // Opened, but not a disk file (a pipe or a character device) or a directory: the handle is
    // closed and the result reads as absent.
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(handle);
        return ENOENT;
    }
    // On success the descriptor owns the handle, and _close later closes it; on failure the handle
    // is still ours and must be closed here.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return EMFILE;
    }
    file->fd = fd;
    return 0;
}

int32_t ReadDiskFile(PlatformFile* file, void* destination, uint32_t count, uint32_t* got) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file->fd));
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint32_t total = 0;
    // ReadFile may deliver fewer bytes than asked, so it is called again until count is met; n ==
    // 0 is end of file. Example: 100 asked with 40 left gives 40, then 0, so got is 40 and the
    // result is 0.
    while (total < count) {
        DWORD n = 0;
        if (!ReadFile(handle, out + total, count - total, &n, nullptr)) {
            *got = total;
            return ErrnoOf(GetLastError());
        }
        if (n == 0) break;
        total += n;
    }
    *got = total;
    return 0;
}

int32_t SeekDiskFile(PlatformFile* file, uint64_t position) {
    // Beyond INT64_MAX the value would turn negative as a LONGLONG.
    if (position > static_cast<uint64_t>(INT64_MAX)) return EINVAL;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position);
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file->fd));
    if (!SetFilePointerEx(handle, to, nullptr, FILE_BEGIN)) return ErrnoOf(GetLastError());
    return 0;
}

int32_t TellDiskFile(PlatformFile* file, uint64_t* position) {
    LARGE_INTEGER zero, at;
    zero.QuadPart = 0;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file->fd));
    // Moving by zero from the current place reports the position without changing it.
    if (!SetFilePointerEx(handle, zero, &at, FILE_CURRENT)) return ErrnoOf(GetLastError());
    *position = static_cast<uint64_t>(at.QuadPart);
    return 0;
}

int32_t SizeDiskFile(PlatformFile* file, uint64_t* size) {
    LARGE_INTEGER bytes;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file->fd));
    if (!GetFileSizeEx(handle, &bytes)) return ErrnoOf(GetLastError());
    *size = bytes.QuadPart > 0 ? static_cast<uint64_t>(bytes.QuadPart) : 0;
    return 0;
}

int32_t CloseDiskFile(PlatformFile* file) {
    // fd is -1 after a close, so a second close gives EBADF.
    if (file->fd < 0) return EBADF;
    const int rc = _close(file->fd);
    file->fd = -1;
    return rc != 0 ? EIO : 0;
}

// The file system ignores letter case already: each component is looked up as spelled and takes
// the spelling it has on disk, so the path written is the real one, with '/' between components
// as on POSIX systems. A drive ("C:") stays as it is.
bool FindDiskFile(const char* name, char* path, int capacity) {
    // At least a one-byte path and its nul must fit.
    if (name == nullptr || capacity < 2) return false;
    int used = 0;
    path[0] = '\0';
    const char* p = name;
    // Any run of leading separators becomes a single '/'.
    if (*p == '\\' || *p == '/') {
        path[used++] = '/';
        path[used] = '\0';
        while (*p == '\\' || *p == '/') p++;
    }
    if (*p == '\0') return false;
    bool first = used == 0;
    while (*p != '\0') {
        const char* end = p;
        while (*end != '\0' && *end != '\\' && *end != '/') end++;
        const size_t length = static_cast<size_t>(end - p);
        const char* next = end;
        while (*next == '\\' || *next == '/') next++;
        const bool last = (*next == '\0');
        // A '/' goes in front unless the path is empty or already ends in one, as after the root.
        const bool separator = used > 0 && path[used - 1] != '/';
        // Wildcards would match other names.
        for (const char* c = p; c < end; c++) {
            if (*c == '*' || *c == '?') return false;
        }
        // Where this component starts, so that the typed spelling can be replaced with the one on
        // disk.
        const int before = used;
        if (!AppendComponent(path, capacity, &used, p, length, separator)) return false;
        const bool drive = first && length == 2 && p[1] == ':';
        first = false;
        if (!drive) {
            wchar_t wide[MaxWidePath];
            if (!Widen(path, wide)) return false;
            WIN32_FIND_DATAW found;
            // The search returns the entry's spelling on disk in cFileName. Only the first match
            // is used, so the search closes at once.
            const HANDLE search = FindFirstFileW(wide, &found);
            if (search == INVALID_HANDLE_VALUE) return false;
            FindClose(search);
            const bool directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (directory == last || (found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) return false;
            char real[MaxDiskPath];
            const int n =
                WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, real, sizeof real, nullptr, nullptr);
            // n counts the nul, so 1 or less means a failed or empty conversion.
            if (n <= 1) return false;
            // Typed "ALL" becomes "all" when that is how the directory spells it.
            used = before;
            path[used] = '\0';
            if (!AppendComponent(path, capacity, &used, real, static_cast<size_t>(n - 1), separator))
                return false;
        }
        p = next;
    }
    wchar_t wide[MaxWidePath];
    return Widen(path, wide) && IsRegularFile(wide);
}

bool CurrentFolder(char* path, int capacity) {
    wchar_t wide[MaxWidePath];
    const DWORD n = GetCurrentDirectoryW(MaxWidePath, wide);
    // The call returns 0 on failure and the needed size, nul included, when the buffer is too
    // small.
    if (n == 0 || n >= static_cast<DWORD>(MaxWidePath)) return false;
    return WideCharToMultiByte(CP_UTF8, 0, wide, -1, path, capacity, nullptr, nullptr) > 0;
}
