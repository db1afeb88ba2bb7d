// capture/spawn.h: starting ffmpeg with its input on a pipe and waiting for it, on POSIX and on
// Windows (spawn_windows.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Starts the program arguments[0] with arguments; its standard output and error go to the open
// file log, its standard input comes from *input when input is not nullptr (the write end is
// stored there). The process (an id or a handle), or -1.
int64_t Spawn(const std::vector<std::string>& arguments, int log, int* input);
// Waits for the process; true when it ended with exit code 0.
bool Reap(int64_t process);
// Writes all of data to the pipe; false when the reader is gone.
bool WriteAll(int fd, const void* data, size_t size);
// Closes a pipe's end or a file descriptor.
void ClosePipe(int fd);

// An existing regular file that may be run.
bool IsProgramFile(const std::string& path);
// How PATH separates its folders, and what a program's file name ends in.
extern const char PathListSeparator;
extern const char* const ProgramSuffix;
