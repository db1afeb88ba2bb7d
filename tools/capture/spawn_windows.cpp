// capture/spawn_windows.cpp: ffmpeg started with CreateProcessW; names are UTF-8.
#include "capture/spawn.h"
#include "capture/own_files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <csignal>

const char PathListSeparator = ';';
const char* const ProgramSuffix = ".exe";

namespace {

// Written only by the signal handler; InterruptAsked and Reap read it.
volatile std::sig_atomic_t Interrupted = 0;
void OnInterrupt(int) { Interrupted = 1; }

// One argument quoted the way the C runtime splits a command line again.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
    // A non-empty argument without space, tab, newline, vertical tab or quote goes in bare; an
    // empty one becomes "" so it still counts as an argument.
    if (!line.empty()) line += L' ';
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    // Backslashes matter only before a quote: there each is doubled and one more escapes the
    // quote, so x\"y is written "x\\\"y"; before the closing quote they are doubled too.
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            backslashes++;
            continue;
        }
        if (c == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

}  // namespace

int64_t Spawn(const std::vector<std::string>& arguments, int log, int* input) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (input != nullptr) {
        // The write end is kept from the child: holding it, ffmpeg would never see its input end
        // when this process closes its own copy.
        if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 20)) return -1;
        SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    } else {
        // Without input the child reads the empty NUL device.
        readEnd = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);
    }
    // The child gets its own inheritable copy of the log's handle.
    HANDLE logHandle = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(_get_osfhandle(log)),
                         GetCurrentProcess(), &logHandle, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        // A failed copy leaves INVALID_HANDLE_VALUE, which stops the start below.
        logHandle = INVALID_HANDLE_VALUE;
    }
    std::wstring line;
    for (const std::string& a : arguments) AppendQuoted(line, Widen(a));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = logHandle;
    startup.hStdError = logHandle;
    PROCESS_INFORMATION process{};
    // Both handles must exist before CreateProcessW runs; arguments must not be empty,
    // arguments[0] is not looked up on PATH, and TRUE passes the inheritable handles on.
    const bool started = readEnd != INVALID_HANDLE_VALUE && logHandle != INVALID_HANDLE_VALUE &&
                         CreateProcessW(Widen(arguments[0]).c_str(), line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    // The parent's copies of the child's ends are closed whether or not it started.
    if (readEnd != nullptr && readEnd != INVALID_HANDLE_VALUE) CloseHandle(readEnd);
    if (logHandle != INVALID_HANDLE_VALUE) CloseHandle(logHandle);
    if (!started) {
        if (writeEnd != nullptr) CloseHandle(writeEnd);
        return -1;
    }
    CloseHandle(process.hThread);
    // The write end becomes a descriptor, which then owns it; failing that, the child is ended,
    // since its input could never be fed or closed.
    if (input != nullptr) {
        *input = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_WRONLY | _O_BINARY);
        if (*input < 0) {
            CloseHandle(writeEnd);
            TerminateProcess(process.hProcess, 1);
            CloseHandle(process.hProcess);
            return -1;
        }
    }
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(process.hProcess));
}

void CatchInterrupts() {
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

bool InterruptAsked() { return Interrupted != 0; }

void StopProcess(int64_t process) {
    TerminateProcess(reinterpret_cast<HANDLE>(static_cast<intptr_t>(process)), 1);
}

bool Reap(int64_t process) {
    // After an interrupt the process is ended first, so the unbounded wait returns; the handle is
    // closed on every path, so the process must not be reaped or stopped again.
    if (Interrupted) StopProcess(process);
    const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(process));
    DWORD code = 1;
    const bool ended =
        WaitForSingleObject(handle, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(handle, &code);
    CloseHandle(handle);
    return ended && code == 0;
}

bool WriteAll(int fd, const void* data, size_t size) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        // At most 1 << 30 bytes per call fits the DWORD count; a short write continues from done.
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD done = 0;
        if (!WriteFile(handle, at, chunk, &done, nullptr)) return false;
        at += done;
        size -= done;
    }
    return true;
}

void ClosePipe(int fd) { _close(fd); }

// Any existing entry that is not a folder counts; nothing checks that it can run.
bool IsProgramFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
