// Programs run by the tests: a command line through the shell (the independent tools, yrd-peek),
// and the show or one of its tools started directly in a folder of its own, stopped by a signal
// when asked.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct CommandRun {
    int exitCode = -1;   // the command's exit code; -1 when it could not be started
    std::string output;  // standard output
    std::string errors;  // standard error, when asked for
};

// Runs a command line through the shell (cmd.exe in the Windows build, the command adapted by
// tests/windows/windows_compat.h) and reads its standard output. With readErrors its standard
// error is read too; without, it goes where the command line sends it (the test's own).
CommandRun RunCommand(const std::string& command, bool readErrors = false);

// The whole text of a file; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& path);

#ifndef _WIN32
#include <signal.h>

struct ProgramRun {
    int exitCode = -1;              // -1 when the program did not exit normally
    std::string output;             // standard output
    std::string errors;             // standard error
    int64_t endedAfterStopMs = -1;  // from the stop signal to the end; -1 when none was sent
};

struct ProcessOptions {
    std::vector<std::string> environment = {};  // entries added to the environment ("NAME=value")
    // SDL's dummy video and audio drivers; false: no display and no SDL driver at all, only what
    // environment sets.
    bool dummyDrivers = true;
    int stopAfterMs = -1;  // stopSignal after so long (never when negative)
    const std::atomic<bool>* stopWhen = nullptr;  // stopSignal once it holds true (never when null)
    int stopSignal = SIGTERM;
    int limitMs = -1;  // SIGKILL and a test failure after so long (never when negative)
};

// Runs program in folder (its working directory) with the arguments, and waits for its end.
ProgramRun RunProcess(const char* program, const std::filesystem::path& folder,
                      std::vector<std::string> arguments, const ProcessOptions& options = {});
#endif
