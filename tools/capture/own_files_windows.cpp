// capture/own_files_windows.cpp: the capture's own files on Windows. Names are UTF-8 (the
// programs' manifest makes it the narrow code page) and go through the wide calls; a file is
// made with CREATE_NEW, which refuses any name that exists, a link included.
#if defined(_WIN32)
#include "capture/own_files.h"

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <vector>

namespace fs = std::filesystem;

// The first call, given a length of -1, returns the size including the terminator; the second call
// fills the buffer; the resize drops the terminator. An empty input gives n = 1 and returns an
// empty string.
std::wstring Widen(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0) return L"";
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

namespace {

const char* const LockName = ".yrd-capture.lock";

std::mutex Lock;  // the lists below; the PNG writers' threads create files too
std::vector<std::string> HeldLocks;
std::vector<std::string> WorkFolders;
bool ReleaseAtExit = false;

void ReleaseAtExitOnce() {
    if (ReleaseAtExit) return;
    ReleaseAtExit = true;
    std::atexit(ReleaseFolders);
}

// Trailing CR, LF and spaces are trimmed from the system's text, and "Windows error <code>" is
// used when the system has no text.
std::string Reason(DWORD code) {
    char text[256] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                   0, text, sizeof text, nullptr);
    std::string said(text, n);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' '))
        said.pop_back();
    return said.empty() ? "Windows error " + std::to_string(code) : said;
}

HANDLE CreateNewHandle(const std::string& path, DWORD* code) {
    // CREATE_NEW fails when anything already has the name; while the file is open, others may read
    // or delete it but not write to it.
    const HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    *code = handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    return handle;
}

// The process id a lock file holds, or 0 when it holds none.
long ReadLockOwner(const std::string& path) {
    // Every share mode is allowed, so a lock that another capture holds open can still be read.
    const HANDLE handle =
        CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    char text[32] = {};
    DWORD got = 0;
    // At most 31 bytes are read into the zeroed buffer, so the text is always terminated for
    // strtol.
    const bool read = ReadFile(handle, text, sizeof text - 1, &got, nullptr) != 0;
    CloseHandle(handle);
    if (!read || got == 0) return 0;
    char* end = nullptr;
    const long owner = std::strtol(text, &end, 10);
    return owner > 0 && (*end == '\n' || *end == '\0') ? owner : 0;
}

bool ProcessRuns(long owner) {
    // SYNCHRONIZE is enough to wait on the process; access denied means the process exists and
    // counts as running, while any other failure to open counts as not running.
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(owner));
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    // A zero-timeout wait returns WAIT_TIMEOUT only while the process has not ended; a process
    // that has exited but can still be opened is already signaled.
    const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
}

// Writes text whole into a new file at path.
bool WriteNewFile(const std::string& path, const std::string& text, DWORD* code) {
    const HANDLE handle = CreateNewHandle(path, code);
    if (handle == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    // A write that stores fewer bytes than the text counts as failure, and the file is then
    // deleted below.
    const bool written = WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &done, nullptr) &&
                         done == text.size();
    *code = written ? 0 : GetLastError();
    CloseHandle(handle);
    if (!written) DeleteFileW(Widen(path).c_str());
    return written;
}

}  // namespace

int CreateNewFileDescriptor(const std::string& path, std::string* error) {
    DWORD code = 0;
    const HANDLE handle = CreateNewHandle(path, &code);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = "cannot write " + path + ": " + Reason(code);
        return -1;
    }
    // On success the descriptor owns the handle. On failure the handle is closed and the new,
    // empty file is deleted.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        *error = "cannot write " + path + ": too many open files";
        CloseHandle(handle);
        DeleteFileW(Widen(path).c_str());
    }
    return fd;
}

std::FILE* CreateNewFile(const std::string& path, std::string* error) {
    const int fd = CreateNewFileDescriptor(path, error);
    if (fd < 0) return nullptr;
    // Closing the descriptor when _fdopen fails also closes the handle under it, and the file is
    // then deleted.
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        *error = "cannot write " + path + ": out of memory";
        _close(fd);
        DeleteFileW(Widen(path).c_str());
    }
    return file;
}

bool MoveIntoPlace(const std::string& part, const std::string& path, std::string* error) {
    // MOVEFILE_REPLACE_EXISTING lets the finished file replace whatever path already names.
    if (MoveFileExW(Widen(part).c_str(), Widen(path).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    *error = "cannot write " + path + ": " + Reason(GetLastError());
    return false;
}

std::filesystem::path PathOf(const std::string& name) {
    // The bytes are reread as char8_t so the path decodes them as UTF-8; for example, the two
    // bytes of "é" become one character rather than two.
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}

std::string OwnPartName(const std::string& path) {
    const fs::path p = PathOf(path);
    return (p.parent_path() / ("." + p.filename().string() + "." + std::to_string(_getpid()) + ".partial"))
        .string();
}

bool LockFolder(const std::string& folder, std::string* error) {
    const std::string path = (PathOf(folder) / LockName).string();
    const std::string own = std::to_string(_getpid()) + "\n";
    DWORD code = 0;
    bool locked = WriteNewFile(path, own, &code);
    // Either code means some name is already at the lock's path, so the lock is then read as on
    // POSIX.
    if (!locked && (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)) {
        const long owner = ReadLockOwner(path);
        if (owner != 0 && !ProcessRuns(owner)) {
            // A capture that ended without its clean-up: the lock is replaced whole.
            const std::string part = OwnPartName(path);
            // The lock is written under this process's own name and moved over the stale one;
            // reading it back checks that it names this process and not a capture that replaced it
            // at the same moment.
            locked = WriteNewFile(part, own, &code) &&
                     MoveFileExW(Widen(part).c_str(), Widen(path).c_str(), MOVEFILE_REPLACE_EXISTING) &&
                     ReadLockOwner(path) == _getpid();
            // The part name is deleted in every case; after a successful move nothing is left
            // under it.
            DeleteFileW(Widen(part).c_str());
        }
        if (!locked) {
            *error = owner != 0
                         ? "another capture (process " + std::to_string(owner) + ") is writing into " +
                               folder + "; if none is, remove " + path
                         : "cannot lock " + folder + ": " + path + " is there and is not a capture's lock";
            return false;
        }
    } else if (!locked) {
        *error = "cannot write in " + folder + ": " + Reason(code);
        return false;
    }
    std::lock_guard<std::mutex> guard(Lock);
    HeldLocks.push_back(path);
    ReleaseAtExitOnce();
    return true;
}

bool MakeWorkFolder(const std::string& folder, std::string* path, std::string* error) {
    // Each attempt draws 32 random bits as eight hex digits, for example 0x1a2b3c4d becomes
    // ".yrd-capture-1a2b3c4d". A name that already exists is retried, up to 100 times, and any
    // other error stops at once.
    std::random_device entropy;
    DWORD code = 0;
    for (int attempt = 0; attempt < 100; attempt++) {
        char name[32];
        std::snprintf(name, sizeof name, ".yrd-capture-%08x", static_cast<unsigned>(entropy()));
        const std::string made = (PathOf(folder) / name).string();
        if (CreateDirectoryW(Widen(made).c_str(), nullptr)) {
            // Only the hidden attribute is set here, and its result is not checked.
            SetFileAttributesW(Widen(made).c_str(), FILE_ATTRIBUTE_HIDDEN);
            *path = made;
            std::lock_guard<std::mutex> guard(Lock);
            WorkFolders.push_back(made);
            ReleaseAtExitOnce();
            return true;
        }
        code = GetLastError();
        if (code != ERROR_ALREADY_EXISTS) break;
    }
    *error = "cannot write in " + folder + ": " + Reason(code);
    return false;
}

void ReleaseFolders() {
    std::lock_guard<std::mutex> guard(Lock);
    for (const std::string& folder : WorkFolders) {
        std::error_code code;
        fs::remove_all(folder, code);
    }
    WorkFolders.clear();
    for (const std::string& path : HeldLocks) {
        // The lock is deleted only while it still names this process, so a lock another capture
        // has taken over is kept.
        if (ReadLockOwner(path) == _getpid()) DeleteFileW(Widen(path).c_str());
    }
    HeldLocks.clear();
}
#endif
