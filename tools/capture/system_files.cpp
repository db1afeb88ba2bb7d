// capture/system_files.cpp: the capture's file calls on POSIX systems. A held file is a descriptor
// with flock on it; every open is without following a link and without waiting (a named pipe
// would otherwise wait for a writer), and no descriptor passes to ffmpeg.
#include "capture/system_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/own_files.h"

const char* const FolderEndingText = "/";
const char* const FfmpegAdvice = "install the ffmpeg package";

namespace {

constexpr size_t MaxReadBytes = 4096;

int Descriptor(const HeldFile& file) { return static_cast<int>(file.handle); }

std::string ReadDescriptor(int fd) {
    char text[MaxReadBytes];
    size_t got = 0;
    while (got < sizeof text) {
        const ssize_t n = pread(fd, text + got, sizeof text - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return std::string(text, got);
}

bool SameFile(int fd, const std::string& path) {
    struct stat held, named;
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

std::filesystem::path PathOf(const std::string& name) { return std::filesystem::path(name); }

bool EndsWithFolderSeparator(const std::string& name) { return !name.empty() && name.back() == '/'; }

long OwnProcessId() { return static_cast<long>(getpid()); }

std::string SystemReason(long code) { return std::strerror(static_cast<int>(code)); }

int CreateNewFileDescriptor(const std::string& path, std::string* error) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) *error = "cannot write " + path + ": " + std::strerror(errno);
    return fd;
}

std::FILE* CreateNewFile(const std::string& path, std::string* error) {
    const int fd = CreateNewFileDescriptor(path, error);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        close(fd);
        unlink(path.c_str());
    }
    return file;
}

bool MoveIntoPlace(const std::string& part, const std::string& path, std::string* error) {
    if (rename(part.c_str(), path.c_str()) == 0) return true;
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
}

bool CreateHeldFile(const std::string& path, const std::string& text, HeldFile* file, long* code) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        *code = errno;
        return false;
    }
    // The file is new and no other process knows its name yet: the lock is free.
    const bool written = flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                         write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (!written) {
        *code = errno;
        unlink(path.c_str());
        close(fd);
        return false;
    }
    file->handle = fd;
    return true;
}

PlaceResult PlaceHeldFile(HeldFile* file, const std::string& part, const std::string& path, long* code) {
    (void)file;
    // A second name made for the file, which never replaces one that exists; file systems without
    // links (FAT) take a rename that refuses to replace instead.
    if (link(part.c_str(), path.c_str()) == 0) {
        unlink(part.c_str());
        return PlaceResult::Placed;
    }
    if (errno == EEXIST) return PlaceResult::Taken;
#if defined(RENAME_NOREPLACE)
    if (renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return PlaceResult::Placed;
    if (errno == EEXIST) return PlaceResult::Taken;
#endif
    *code = errno;
    return PlaceResult::Failed;
}

HoldResult HoldExistingFile(const std::string& path, HeldFile* file, long* code) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return HoldResult::Gone;
        if (errno == ELOOP) return HoldResult::NotAFile;
        *code = errno;
        return HoldResult::Failed;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return HoldResult::NotAFile;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        close(fd);
        if (reason == EWOULDBLOCK) return HoldResult::HeldElsewhere;
        *code = reason;
        return HoldResult::Failed;
    }
    // Another process may have taken, removed and replaced this file between the open and the
    // lock: only the file the name still gives counts.
    if (!SameFile(fd, path)) {
        close(fd);
        return HoldResult::Gone;
    }
    file->handle = fd;
    return HoldResult::Held;
}

std::string ReadHeldFile(const HeldFile& file) { return ReadDescriptor(Descriptor(file)); }

std::string ReadPlainFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return "";
    struct stat info;
    const std::string text = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? ReadDescriptor(fd) : "";
    close(fd);
    return text;
}

void RemoveHeldFile(HeldFile* file, const std::string& path) {
    if (file->handle < 0) return;
    // While it is held no other capture removes or replaces it; the name is checked all the same,
    // in case a person removed it and another capture has placed its own there since.
    if (SameFile(Descriptor(*file), path)) unlink(path.c_str());
    CloseHeldFile(file);
}

void CloseHeldFile(HeldFile* file) {
    if (file->handle < 0) return;
    close(Descriptor(*file));
    file->handle = -1;
}

std::string MakeHiddenFolder(const std::string& folder, const std::string& prefix, long* code) {
    std::string pattern = (PathOf(folder) / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        *code = errno;
        return "";
    }
    return pattern;
}

bool IsPlainFolder(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
