// Programs run by the tests (programs.h).
#include "common/programs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <process.h>
#endif

namespace fs = std::filesystem;

// Runs the command through the shell with popen and collects its standard output. Exit codes come
// from a normal exit, and a signal gives -1. With readErrors, standard error goes to a temporary
// file whose contents become errors. If popen fails, a default CommandRun is returned.
CommandRun RunCommand(const std::string& command, bool readErrors) {
    // The counter and the process id make each errors file's name distinct across calls and across
    // test processes running at once.
    static std::atomic<unsigned> count{0};
    CommandRun run;
    std::string line = command;
    fs::path errorsPath;
    if (readErrors) {
#ifndef _WIN32
        const long process = static_cast<long>(::getpid());
#else
        const long process = static_cast<long>(::_getpid());
#endif
        errorsPath = fs::temp_directory_path() /
                     ("yrd_errors_" + std::to_string(process) + "_" + std::to_string(count++) + ".txt");
        // The shell applies this redirection, so it holds only because the line is run through
        // popen's shell.
        line += " 2>" + errorsPath.string();
    }
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = pclose(pipe);
#ifndef _WIN32
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#else
    run.exitCode = status;
#endif
    if (readErrors) {
        // The errors file is read only after pclose, when the command has ended and written all of
        // it; removal errors are ignored.
        run.errors = ReadText(errorsPath);
        std::error_code ignored;
        fs::remove(errorsPath, ignored);
    }
    return run;
}

// Returns the whole file as text; a file that cannot be opened gives an empty string.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

#ifndef _WIN32
// Forks, then in the child enters folder, sends standard error and output to files there, sets or
// clears the display variables, applies options.environment and execs the program. The parent
// polls every 10 ms until the child ends: it signals once when stopAfterMs passes or stopWhen is
// set, and kills and fails the test past limitMs. Then it reads and deletes both files.
ProgramRun RunProcess(const char* program, const fs::path& folder, std::vector<std::string> arguments,
                      const ProcessOptions& options) {
    const fs::path errorsPath = folder / ".errors.txt";
    const fs::path outputPath = folder / ".output.txt";
    // A mutable copy, because putenv keeps the pointer it is given rather than copying the string.
    std::vector<std::string> environment = options.environment;
    const pid_t child = fork();
    if (child == 0) {
        // 127 marks a child that could not reach the program, both here and when execv returns.
        if (chdir(folder.c_str()) != 0) _exit(127);
        const int errorsFile = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(errorsFile, 2);
        const int outputFile = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(outputFile, 1);
        if (options.dummyDrivers) {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
        } else {
            // With real drivers, the display variables are removed too, so the program cannot
            // reach a display inherited from the test's environment.
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER"})
                unsetenv(name);
        }
        for (std::string& setting : environment) putenv(setting.data());
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program));
        // arguments is a by-value copy, so data() gives the writable char* that argv needs.
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program, argv.data());
        _exit(127);
    }
    ProgramRun run;
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    bool stopped = false;
    int64_t stoppedAt = 0;
    for (;;) {
        const int64_t elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        if (waitpid(child, &status, WNOHANG) == child) {
            // endedAfterStopMs counts from the stop signal to the poll that saw the child gone, so
            // it is accurate to about one 10 ms poll.
            if (stopped) run.endedAfterStopMs = elapsed - stoppedAt;
            break;
        }
        const bool stopNow = (options.stopAfterMs >= 0 && elapsed >= options.stopAfterMs) ||
                             (options.stopWhen != nullptr && options.stopWhen->load());
        if (!stopped && stopNow) {
            kill(child, options.stopSignal);
            stopped = true;
            stoppedAt = elapsed;
        }
        // The limit is checked after the stop signal, so a stopped program still has until limitMs
        // to end by itself before SIGKILL.
        if (options.limitMs >= 0 && elapsed > options.limitMs) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << program << " did not end in " << folder;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // exitCode keeps its default unless the child exited normally; a child ended by a signal gets
    // no code from here.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.errors = ReadText(errorsPath);
    run.output = ReadText(outputPath);
    std::error_code ignored;
    fs::remove(errorsPath, ignored);
    fs::remove(outputPath, ignored);
    return run;
}
#endif
