// Runs the built program as a user would, with SDL's dummy video and audio drivers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/xm_writer.h"

namespace {

struct RunResult {
    int exitCode = -1;
    std::string errors;  // standard error
};

// Starts the program in folder with arguments and environment settings, sends SIGTERM after
// stopAfterMs (or never when negative) and waits for it, at most 20 seconds.
RunResult RunShow(const std::filesystem::path& folder, std::vector<std::string> arguments,
                  std::vector<std::string> environment, int stopAfterMs) {
    const std::filesystem::path errorsPath = folder / "stderr.txt";
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        const int errorsFile = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(errorsFile, 2);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
        for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(YRD_BINARY));
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(YRD_BINARY, argv.data());
        _exit(127);
    }
    RunResult result;
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    bool stopped = false;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        if (!stopped && stopAfterMs >= 0 && elapsed >= stopAfterMs) {
            kill(child, SIGTERM);
            stopped = true;
        }
        if (elapsed > 20000) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the program did not end";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    std::ifstream in(errorsPath);
    std::stringstream text;
    text << in.rdbuf();
    result.errors = text.str();
    return result;
}

std::filesystem::path MakeShowFolder(const char* name, bool withModule) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("yrd_run_" + std::to_string(getpid()) + "_" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    if (withModule) {
        EXPECT_TRUE(WriteTestModule((folder / "system.xm").c_str(), 8, 3, 125));
    }
    return folder;
}

const std::vector<std::string> Headless = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
// "average:" digits "." two digits " fps" on a line of its own.
bool HasReport(const std::string& errors) {
    for (size_t at = errors.find("average:"); at != std::string::npos;
         at = errors.find("average:", at + 1)) {
        size_t i = at + 8;
        const size_t digits = i;
        while (i < errors.size() && isdigit(static_cast<unsigned char>(errors[i]))) i++;
        if (i == digits || errors.compare(i, 1, ".") != 0) continue;
        if (i + 3 > errors.size() || !isdigit(static_cast<unsigned char>(errors[i + 1])) ||
            !isdigit(static_cast<unsigned char>(errors[i + 2]))) {
            continue;
        }
        if (errors.compare(i + 3, 5, " fps\n") == 0) return true;
    }
    return false;
}

}  // namespace

TEST(ProgramRun, WindowShowEndsOnSigtermWithTheReport) {
    const auto folder = MakeShowFolder("window", true);
    for (const char* argument : {"window", "--help"}) {
        const RunResult r = RunShow(folder, {argument}, Headless, 1500);
        EXPECT_EQ(r.exitCode, 0) << argument << ": " << r.errors;
        EXPECT_TRUE(HasReport(r.errors)) << argument << ": " << r.errors;
        // Frames were drawn: a rate of 0.00 would mean the clock never drew.
        EXPECT_EQ(r.errors.find("average:0.00 fps"), std::string::npos) << r.errors;
    }
    std::filesystem::remove_all(folder);
}

TEST(ProgramRun, HelpSwitchesShowTheHelpAndExitWith6) {
    const auto folder = MakeShowFolder("help", true);
    for (const char* argument : {"?", "-HELP", "/h"}) {
        const RunResult r = RunShow(folder, {argument}, Headless, -1);
        EXPECT_EQ(r.exitCode, 6) << argument;
        EXPECT_NE(r.errors.find("window : RUN IN WINDOW"), std::string::npos) << r.errors;
    }
    std::filesystem::remove_all(folder);
}

TEST(ProgramRun, NoDisplayWithoutAskingForOneIsAWindowFailure) {
    const auto folder = MakeShowFolder("nodisplay", true);
    const RunResult r = RunShow(folder, {"window"}, {"SDL_AUDIODRIVER=dummy"}, 5000);
    EXPECT_EQ(r.exitCode, 6) << r.errors;
    EXPECT_TRUE(r.errors.find("Window Create failed") != std::string::npos ||
                r.errors.find("Register Window Class failed") != std::string::npos)
        << r.errors;
    std::filesystem::remove_all(folder);
}

TEST(ProgramRun, MissingModuleIsAMusicErrorWithExitCode0) {
    const auto folder = MakeShowFolder("nomodule", false);
    const RunResult r = RunShow(folder, {"window"}, Headless, 5000);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_NE(r.errors.find("Midas Sound Error: "), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("system.xm"), std::string::npos) << r.errors;
    std::filesystem::remove_all(folder);
}
