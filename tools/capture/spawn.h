// capture/spawn.h: starting ffmpeg with its input on a pipe and waiting for it, and the capture's
// interruption by Ctrl+C (or SIGTERM), on POSIX and on Windows (spawn_windows.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Starts the program arguments[0] with arguments; its standard output and error go to the open
// file log, its standard input comes from *input when input is not nullptr (the write end is
// stored there). The process (an id or a handle), or -1.
int64_t Spawn(const std::vector<std::string>& arguments, int log, int* input);
// Waits for the process; true when it ended with exit code 0. Once the capture is interrupted
// the process is stopped rather than waited for.
bool Reap(int64_t process);
// Ends the process at once (it is still to be reaped).
void StopProcess(int64_t process);
// Writes all of data to the pipe; false when the reader is gone, or at once when the capture is
// interrupted meanwhile.
bool WriteAll(int fd, const void* data, size_t size);

// From here Ctrl+C and SIGTERM interrupt the capture: InterruptAsked turns true, and a call the
// capture waits in (a write to ffmpeg, waiting for it) returns early rather than going on.
void CatchInterrupts();
bool InterruptAsked();
// Closes a pipe's end or a file descriptor.
void ClosePipe(int fd);

// An existing regular file that may be run.
bool IsProgramFile(const std::string& path);
// How PATH separates its folders, and what a program's file name ends in.
extern const char PathListSeparator;
extern const char* const ProgramSuffix;
