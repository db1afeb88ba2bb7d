// platform/files.cpp: POSIX file access for the archive layer.
#include "platform/files.h"
#include "platform/disk_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Returns 0 with file->fd set, or an errno code with file->fd at -1.
int32_t OpenDiskFile(PlatformFile* file, const char* path) {
    file->fd = -1;
    // Without blocking: a named pipe would otherwise wait in open for a writer that may never
    // come. What is not a regular file reads as absent.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return ENOENT;
    }
    // Clearing O_NONBLOCK again after the check makes later reads wait normally.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int code = errno;
        close(fd);
        return code;
    }
    file->fd = fd;
    return 0;
}

// read may return less than asked, so the loop repeats, retrying EINTR. A zero read is end of
// file, so *got can fall short of count with a result of 0.
int32_t ReadDiskFile(PlatformFile* file, void* destination, uint32_t count, uint32_t* got) {
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint32_t total = 0;
    while (total < count) {
        const ssize_t n = read(file->fd, out + total, count - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            *got = total;
            return errno;
        }
        if (n == 0) break;
        total += static_cast<uint32_t>(n);
    }
    *got = total;
    return 0;
}

int32_t SeekDiskFile(PlatformFile* file, uint64_t position) {
    // off_t is signed, so larger positions cannot be passed to lseek.
    if (position > static_cast<uint64_t>(INT64_MAX)) return EINVAL;
    if (lseek(file->fd, static_cast<off_t>(position), SEEK_SET) < 0) return errno;
    return 0;
}

int32_t TellDiskFile(PlatformFile* file, uint64_t* position) {
    const off_t at = lseek(file->fd, 0, SEEK_CUR);
    if (at < 0) return errno;
    *position = static_cast<uint64_t>(at);
    return 0;
}

int32_t SizeDiskFile(PlatformFile* file, uint64_t* size) {
    struct stat info;
    if (fstat(file->fd, &info) != 0) return errno;
    *size = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
    return 0;
}

// A second close gives EBADF. The descriptor is set to -1 even when close fails.
int32_t CloseDiskFile(PlatformFile* file) {
    if (file->fd < 0) return EBADF;
    const int rc = close(file->fd);
    file->fd = -1;
    return rc != 0 ? errno : 0;
}

// Intermediate components must be directories and the last one a regular file.
static bool IsKind(const char* path, bool wantDirectory) {
    struct stat info;
    if (stat(path, &info) != 0) return false;
    return wantDirectory ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
}

static char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// a must be exactly bLength characters long; b need not be terminated. For example, "Yrd.DAT"
// matches "yrd.dat" with a length of 7.
static bool SameIgnoringCase(const char* a, const char* b, size_t bLength) {
    size_t i = 0;
    for (; i < bLength; i++) {
        if (a[i] == '\0' || LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return a[i] == '\0';
}

// Resolves name one component at a time, with '\' and '/' both as separators and runs of them
// collapsed. Each component is tried as spelled first, then by a scan of its folder ignoring case.
// Returns false when a component is missing or the path does not fit.
bool FindDiskFile(const char* name, char* path, int capacity) {
    // Room is needed for at least "/" and its nul.
    if (name == nullptr || capacity < 2) return false;
    int used = 0;
    path[0] = '\0';
    const char* p = name;
    // A leading separator makes the path start at the root.
    if (*p == '\\' || *p == '/') {
        path[used++] = '/';
        path[used] = '\0';
        while (*p == '\\' || *p == '/') p++;
    }
    if (*p == '\0') return false;
    while (*p != '\0') {
        const char* end = p;
        while (*end != '\0' && *end != '\\' && *end != '/') end++;
        const size_t length = static_cast<size_t>(end - p);
        const char* next = end;
        while (*next == '\\' || *next == '/') next++;
        // A trailing separator leaves next at the end, so the component before it must then be a
        // file.
        const bool last = (*next == '\0');
        // No '/' is added at the start, or after the root's '/'.
        const bool separator = used > 0 && path[used - 1] != '/';
        const int before = used;
        if (!AppendComponent(path, capacity, &used, p, length, separator)) return false;
        if (!IsKind(path, !last)) {
            // Not there as spelled: look for the first entry equal without regard to case.
            used = before;
            path[used] = '\0';
            // The first component is looked up in the working folder.
            DIR* dir = opendir(used == 0 ? "." : path);
            if (dir == nullptr) return false;
            bool found = false;
            while (const dirent* entry = readdir(dir)) {
                if (!SameIgnoringCase(entry->d_name, p, length)) continue;
                used = before;
                path[used] = '\0';
                // A matching entry has exactly the component's length, so length copies the whole
                // entry name.
                if (!AppendComponent(path, capacity, &used, entry->d_name, length, separator)) break;
                // An entry of the wrong kind is skipped, and the first one of the right kind in
                // readdir's order wins.
                if (IsKind(path, !last)) {
                    found = true;
                    break;
                }
            }
            closedir(dir);
            // On false, path holds only the part resolved so far.
            if (!found) return false;
        }
        p = next;
    }
    return true;
}

// getcwd fails when the folder's name does not fit in capacity.
bool CurrentFolder(char* path, int capacity) { return capacity > 0 && getcwd(path, static_cast<size_t>(capacity)) != nullptr; }
