// tests/tools/run_program.cpp: the show and its tools run as programs by the tools' tests.
#include "run_program.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

ProgramRun RunProgram(const char* program, const fs::path& folder, std::vector<std::string> arguments,
                      int stopAfterMs, int limitMs, std::vector<std::string> environment) {
    // The child writes its standard error to this file, and the parent reads it back and deletes
    // it once the child has ended.
    const fs::path errorsPath = folder / ".errors.txt";
    const pid_t child = fork();
    if (child == 0) {
        // A child that cannot enter the folder or start the program exits with 127, so the run
        // reports exitCode 127.
        if (chdir(folder.c_str()) != 0) _exit(127);
        const int errorsFile = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(errorsFile, 2);
        const int nothing = open("/dev/null", O_WRONLY);
        dup2(nothing, 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // putenv keeps a pointer to each string; the child's copy of the vector lives until execv.
        // Entries given here override the two SDL settings above.
        for (std::string& setting : environment) putenv(setting.data());
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program));
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program, argv.data());
        _exit(127);
    }
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    bool stopped = false;
    for (;;) {
        // Polling with WNOHANG every 20 ms lets both deadlines be checked between polls.
        if (waitpid(child, &status, WNOHANG) == child) break;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // SIGTERM is sent only once. limitMs counts from the start, not from SIGTERM, so
        // stopAfterMs 1000 with limitMs 5000 gives the program about 4 s to end.
        if (!stopped && stopAfterMs >= 0 && elapsed >= stopAfterMs) {
            kill(child, SIGTERM);
            stopped = true;
        }
        if (limitMs >= 0 && elapsed > limitMs) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << program << " did not end in " << folder;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ProgramRun run;
    // exitCode stays -1 when a signal ended the child.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.errors = ReadText(errorsPath);
    fs::remove(errorsPath);
    return run;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
