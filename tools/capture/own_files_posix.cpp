// capture/own_files_posix.cpp: the capture's own files on POSIX systems.
#if !defined(_WIN32)
#include "capture/own_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const LockName = ".yrd-capture.lock";

// Lock is held both when a lock or work folder is recorded and by ReleaseFolders, so the lists are
// never read while another thread is appending to them.
std::mutex Lock;  // the lists below; the PNG writers' threads create files too
std::vector<std::string> HeldLocks;
std::vector<std::string> WorkFolders;
bool ReleaseAtExit = false;

// Called with Lock held, so the flag is read and set under the mutex; the first recorded lock or
// work folder registers ReleaseFolders once, and later ones do not register it again.
void ReleaseAtExitOnce() {
    if (ReleaseAtExit) return;
    ReleaseAtExit = true;
    std::atexit(ReleaseFolders);
}

// The process id a lock file holds, or 0 when it holds none (or is no plain file).
long ReadLockOwner(const std::string& path) {
    // O_NOFOLLOW makes a link at the lock's name fail to open, so it reads as owner 0, which
    // LockFolder reports as "not a capture's lock".
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[32] = {};
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return 0;
    char* end = nullptr;
    const long owner = std::strtol(text, &end, 10);
    // The zeroed 32-byte buffer read to at most 31 bytes always ends in a terminator, so for
    // example "4321\n" gives 4321, while "0\n", "-5\n" or "12x" give 0.
    return owner > 0 && (*end == '\n' || *end == '\0') ? owner : 0;
}

// Signal 0 sends nothing and only checks the id; EPERM means a process with that id exists but
// belongs to another user, so it counts as running.
bool ProcessRuns(long owner) { return kill(static_cast<pid_t>(owner), 0) == 0 || errno == EPERM; }

}  // namespace

int CreateNewFileDescriptor(const std::string& path, std::string* error) {
    // O_EXCL with O_NOFOLLOW fails with EEXIST whenever anything has the name, including a link
    // that points nowhere; the mode 0644 is still narrowed by the umask.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) *error = "cannot write " + path + ": " + std::strerror(errno);
    return fd;
}

std::FILE* CreateNewFile(const std::string& path, std::string* error) {
    const int fd = CreateNewFileDescriptor(path, error);
    if (fd < 0) return nullptr;
    // If fdopen fails, the file just created is closed and unlinked, so no empty file is left
    // under the name.
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        close(fd);
        unlink(path.c_str());
    }
    return file;
}

bool MoveIntoPlace(const std::string& part, const std::string& path, std::string* error) {
    // rename replaces path in one step; when path is a link, the link itself is replaced and its
    // target is not written.
    if (rename(part.c_str(), path.c_str()) == 0) return true;
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
}

std::filesystem::path PathOf(const std::string& name) { return std::filesystem::path(name); }

std::string OwnPartName(const std::string& path) {
    const fs::path p = PathOf(path);
    // For example, "out/clip.mp4" in process 4321 gives "out/.clip.mp4.4321.partial".
    return (p.parent_path() / ("." + p.filename().string() + "." + std::to_string(getpid()) + ".partial"))
        .string();
}

// Writes text whole into a new file at path.
static bool WriteNewFile(const std::string& path, const std::string& text, int* reason) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        *reason = errno;
        return false;
    }
    // Anything short of every byte in one write counts as failure, and the file is then unlinked,
    // so no lock is left holding part of an id.
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    *reason = written ? 0 : errno;
    close(fd);
    if (!written) unlink(path.c_str());
    return written;
}

bool LockFolder(const std::string& folder, std::string* error) {
    const std::string path = (PathOf(folder) / LockName).string();
    const std::string own = std::to_string(getpid()) + "\n";
    int reason = 0;
    // The first attempt creates the lock fresh; only EEXIST leads on to reading what is already
    // there.
    bool locked = WriteNewFile(path, own, &reason);
    if (!locked && reason == EEXIST) {
        const long owner = ReadLockOwner(path);
        // An owner of 0, or an owner that still runs, leaves locked false and falls through to the
        // refusal below.
        if (owner != 0 && !ProcessRuns(owner)) {
            // A capture that ended without its clean-up (killed, or the machine stopped): the
            // lock is replaced whole by one made under a name of this process's own.
            const std::string part = OwnPartName(path);
            // The new lock is written under this process's own name and renamed over the stale
            // one; reading it back checks that it names this process and not another capture that
            // replaced it at the same moment.
            locked = WriteNewFile(part, own, &reason) && rename(part.c_str(), path.c_str()) == 0 &&
                     ReadLockOwner(path) == getpid();
            // This runs whether or not the take-over worked; after a successful rename the part
            // name is gone and the unlink simply fails.
            unlink(part.c_str());
        }
        if (!locked) {
            *error = owner != 0
                         ? "another capture (process " + std::to_string(owner) + ") is writing into " +
                               folder + "; if none is, remove " + path
                         : "cannot lock " + folder + ": " + path + " is there and is not a capture's lock";
            return false;
        }
    } else if (!locked) {
        *error = "cannot write in " + folder + ": " + std::strerror(reason);
        return false;
    }
    std::lock_guard<std::mutex> guard(Lock);
    HeldLocks.push_back(path);
    ReleaseAtExitOnce();
    return true;
}

bool MakeWorkFolder(const std::string& folder, std::string* path, std::string* error) {
    // mkdtemp replaces the six X's with a unique suffix and creates the folder with mode 0700, so
    // only this user can enter it.
    std::string pattern = (PathOf(folder) / ".yrd-capture-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        *error = "cannot write in " + folder + ": " + std::strerror(errno);
        return false;
    }
    *path = pattern;
    std::lock_guard<std::mutex> guard(Lock);
    WorkFolders.push_back(pattern);
    ReleaseAtExitOnce();
    return true;
}

void ReleaseFolders() {
    std::lock_guard<std::mutex> guard(Lock);
    for (const std::string& folder : WorkFolders) {
        std::error_code code;
        // The error_code overload keeps the removal from throwing, which matters when this runs at
        // exit.
        fs::remove_all(folder, code);
    }
    WorkFolders.clear();
    for (const std::string& path : HeldLocks) {
        // The lock is unlinked only while it still names this process, so a lock that another
        // capture has taken over stays in place.
        if (ReadLockOwner(path) == getpid()) unlink(path.c_str());
    }
    HeldLocks.clear();
}
#endif
