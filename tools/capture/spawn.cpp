// capture/spawn.cpp: ffmpeg started with posix_spawn.
#include "capture/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

const char PathListSeparator = ':';
const char* const ProgramSuffix = "";

namespace {

volatile sig_atomic_t Interrupted = 0;
extern "C" void OnInterrupt(int) { Interrupted = 1; }

}  // namespace

void CatchInterrupts() {
    // Without SA_RESTART: a call the signal comes in returns with EINTR instead of going on
    // waiting (a full pipe to an ffmpeg that takes no frames would hold the capture for good).
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

bool InterruptAsked() { return Interrupted != 0; }

int64_t Spawn(const std::vector<std::string>& arguments, int log, int* input) {
    int fds[2] = {-1, -1};
    if (input != nullptr && pipe(fds) != 0) return -1;
    // The write end never blocks (WriteAll waits in poll, where an interruption is seen).
    if (input != nullptr) fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, log, 1);
    posix_spawn_file_actions_adddup2(&actions, log, 2);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t process = -1;
    const int result = posix_spawn(&process, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (input != nullptr) {
        close(fds[0]);
        if (result != 0) {
            close(fds[1]);
        } else {
            *input = fds[1];
        }
    }
    return result == 0 ? process : -1;
}

bool Reap(int64_t process) {
    if (Interrupted) StopProcess(process);
    int status = 0;
    while (waitpid(static_cast<pid_t>(process), &status, 0) < 0) {
        if (errno != EINTR) return false;
        if (Interrupted) StopProcess(process);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void StopProcess(int64_t process) { kill(static_cast<pid_t>(process), SIGKILL); }

bool WriteAll(int fd, const void* data, size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        if (Interrupted) return false;
        const ssize_t done = write(fd, at, size);
        if (done < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
            // A signal coming just before the wait is seen at the next turn.
            pollfd ready{fd, POLLOUT, 0};
            poll(&ready, 1, 100);
            continue;
        }
        at += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

void ClosePipe(int fd) { close(fd); }

bool IsProgramFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}
