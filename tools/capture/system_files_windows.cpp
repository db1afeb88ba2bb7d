// capture/system_files_windows.cpp: the capture's file calls on Windows. Names are UTF-8 (the
// programs' manifest makes it the narrow code page) and go through the wide calls; a file is
// made with CREATE_NEW, which refuses any name that exists, a link included. A held file is a
// handle that lets others read it but neither write, rename nor delete it.
#include "capture/system_files.h"

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "capture/own_files.h"

const char* const FolderEndingText = "/ or \\";
const char* const FfmpegAdvice = "put ffmpeg.exe on PATH";

namespace {

constexpr DWORD MaxReadBytes = 4096;

HANDLE Handle(const HeldFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

std::string ReadHandle(HANDLE handle) {
    char text[MaxReadBytes];
    DWORD got = 0;
    OVERLAPPED from{};  // from the first byte, wherever the handle stands
    if (!ReadFile(handle, text, sizeof text, &got, &from)) return "";
    return std::string(text, got);
}

HANDLE CreateNewHandle(const std::string& path, DWORD access, DWORD share, DWORD* code) {
    const HANDLE handle =
        CreateFileW(Widen(path).c_str(), access, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    *code = handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    return handle;
}

// Marks the file the handle has open to be removed when it is closed; true when it will be.
bool RemoveOnClose(HANDLE handle) {
    FILE_DISPOSITION_INFO remove{};
    remove.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &remove, sizeof remove) != 0;
}

// A plain file on a disk: not a folder, a device, a pipe or a link.
bool IsPlainFileHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

}  // namespace

std::wstring Widen(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0) return L"";
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

std::filesystem::path PathOf(const std::string& name) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}

// The way Windows users type a folder: "frames\" as well as "frames/".
bool EndsWithFolderSeparator(const std::string& name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

long OwnProcessId() { return static_cast<long>(_getpid()); }

std::string SystemReason(long code) {
    char text[256] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                   static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    std::string said(text, n);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ')) said.pop_back();
    return said.empty() ? "Windows error " + std::to_string(code) : said;
}

int CreateNewFileDescriptor(const std::string& path, std::string* error) {
    DWORD code = 0;
    const HANDLE handle = CreateNewHandle(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &code);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = "cannot write " + path + ": " + SystemReason(code);
        return -1;
    }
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
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        *error = "cannot write " + path + ": out of memory";
        _close(fd);
        DeleteFileW(Widen(path).c_str());
    }
    return file;
}

bool MoveIntoPlace(const std::string& part, const std::string& path, std::string* error) {
    if (MoveFileExW(Widen(part).c_str(), Widen(path).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    *error = "cannot write " + path + ": " + SystemReason(GetLastError());
    return false;
}

bool CreateHeldFile(const std::string& path, const std::string& text, HeldFile* file, long* code) {
    DWORD reason = 0;
    const HANDLE handle = CreateNewHandle(path, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, &reason);
    if (handle == INVALID_HANDLE_VALUE) {
        *code = static_cast<long>(reason);
        return false;
    }
    DWORD done = 0;
    if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &done, nullptr) || done != text.size()) {
        *code = static_cast<long>(GetLastError());
        RemoveOnClose(handle);
        CloseHandle(handle);
        return false;
    }
    file->handle = reinterpret_cast<intptr_t>(handle);
    return true;
}

PlaceResult PlaceHeldFile(HeldFile* file, const std::string& part, const std::string& path, long* code) {
    (void)part;
    // Renamed through its own handle, which stays open and keeps it held; never over a name that
    // exists.
    const std::wstring to = Widen(path);
    std::vector<unsigned char> bytes(sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(bytes.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
    std::copy(to.begin(), to.end(), rename->FileName);
    if (SetFileInformationByHandle(Handle(*file), FileRenameInfo, rename, static_cast<DWORD>(bytes.size())))
        return PlaceResult::Placed;
    const DWORD reason = GetLastError();
    if (reason == ERROR_ALREADY_EXISTS || reason == ERROR_FILE_EXISTS) return PlaceResult::Taken;
    *code = static_cast<long>(reason);
    return PlaceResult::Failed;
}

HoldResult HoldExistingFile(const std::string& path, HeldFile* file, long* code) {
    // Asking to delete it while letting no one else write or delete it: refused while the capture
    // that made it still runs, since its handle shares neither.
    const HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD reason = GetLastError();
        if (reason == ERROR_SHARING_VIOLATION) return HoldResult::HeldElsewhere;
        if (reason == ERROR_FILE_NOT_FOUND || reason == ERROR_PATH_NOT_FOUND) return HoldResult::Gone;
        *code = static_cast<long>(reason);
        return HoldResult::Failed;
    }
    if (!IsPlainFileHandle(handle)) {
        CloseHandle(handle);
        return HoldResult::NotAFile;
    }
    file->handle = reinterpret_cast<intptr_t>(handle);
    return HoldResult::Held;
}

std::string ReadHeldFile(const HeldFile& file) { return ReadHandle(Handle(file)); }

std::string ReadPlainFile(const std::string& path) {
    const HANDLE handle =
        CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return "";
    const std::string text = IsPlainFileHandle(handle) ? ReadHandle(handle) : "";
    CloseHandle(handle);
    return text;
}

void RemoveHeldFile(HeldFile* file, const std::string& path) {
    (void)path;
    if (file->handle == -1) return;
    // The handle names the file itself, whatever name it has now.
    RemoveOnClose(Handle(*file));
    CloseHeldFile(file);
}

void CloseHeldFile(HeldFile* file) {
    if (file->handle == -1) return;
    CloseHandle(Handle(*file));
    file->handle = -1;
}

std::string MakeHiddenFolder(const std::string& folder, const std::string& prefix, long* code) {
    std::random_device entropy;
    DWORD reason = 0;
    for (int attempt = 0; attempt < 100; attempt++) {
        char name[32];
        std::snprintf(name, sizeof name, "%08x", static_cast<unsigned>(entropy()));
        const std::string made = (PathOf(folder) / PathOf(prefix + name)).string();
        if (CreateDirectoryW(Widen(made).c_str(), nullptr)) {
            SetFileAttributesW(Widen(made).c_str(), FILE_ATTRIBUTE_HIDDEN);
            return made;
        }
        reason = GetLastError();
        if (reason != ERROR_ALREADY_EXISTS) break;
    }
    *code = static_cast<long>(reason);
    return "";
}

bool IsPlainFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}
