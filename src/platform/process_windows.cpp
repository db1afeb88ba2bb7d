// platform/process_windows.cpp: the console lines of a GUI program.
#include "platform/process.h"

#include <io.h>
#include <windows.h>

#include <cstdio>

namespace {

bool Usable(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void StartProcess() {
    const bool output = Usable(STD_OUTPUT_HANDLE);
    const bool errors = Usable(STD_ERROR_HANDLE);
    // Attached even when both streams go elsewhere, so that Ctrl+C in that console reaches the
    // show. Double-clicked: no console to attach to, and none is made.
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!output && std::freopen("CONOUT$", "w", stdout) != nullptr) {
        SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout))));
    }
    if (!errors && std::freopen("CONOUT$", "w", stderr) != nullptr) {
        SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr))));
        std::setvbuf(stderr, nullptr, _IONBF, 0);
    }
}

bool LinesMayGoUnseen() { return true; }
