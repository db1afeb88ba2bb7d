// platform/error_output.cpp: standard error held back in a scratch file and passed on or dropped.
#include "platform/error_output.h"

#include <unistd.h>

#include <cstdio>

static int SavedErrorOutput = -1;
static std::FILE* ScratchErrors = nullptr;

void HoldBackErrorOutput() {
    // A second hold while one is active does nothing.
    if (ScratchErrors != nullptr) return;
    // Lines already buffered reach the real standard error before the redirect.
    std::fflush(stderr);
    ScratchErrors = std::tmpfile();
    if (ScratchErrors == nullptr) return;
    SavedErrorOutput = dup(STDERR_FILENO);
    // When the copy or the redirect fails, everything is undone and standard error stays as it
    // was. ReleaseErrorOutput then finds no scratch file and does nothing.
    if (SavedErrorOutput < 0 || dup2(fileno(ScratchErrors), STDERR_FILENO) < 0) {
        if (SavedErrorOutput >= 0) close(SavedErrorOutput);
        SavedErrorOutput = -1;
        std::fclose(ScratchErrors);
        ScratchErrors = nullptr;
    }
}

void ReleaseErrorOutput(bool passOn) {
    if (ScratchErrors == nullptr) return;
    // Buffered library output lands in the scratch file before the terminal is restored.
    std::fflush(stderr);
    dup2(SavedErrorOutput, STDERR_FILENO);
    close(SavedErrorOutput);
    SavedErrorOutput = -1;
    if (passOn) {
        // The writes left the file position at the end.
        std::rewind(ScratchErrors);
        char buffer[4096];
        size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof buffer, ScratchErrors)) > 0) {
            std::fwrite(buffer, 1, count, stderr);
        }
        std::fflush(stderr);
    }
    std::fclose(ScratchErrors);
    ScratchErrors = nullptr;
}
