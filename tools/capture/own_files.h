// capture/own_files.h: how the capture makes its files, so that nothing but the output it was
// asked for is ever written. Every file is created new (never opened through a name that exists,
// nor through a link), unfinished files live in a hidden work folder of this run's own, and a
// finished file is renamed into place (replacing a link there, never writing through it). A lock
// file keeps a second capture out of a folder this one writes into.
// The system calls are in own_files_posix.cpp; another system's file sits beside it.
#pragma once
#include <cstdio>
#include <filesystem>
#include <string>

// The path a UTF-8 name (from the command line, or made from one) stands for. On Windows a plain
// std::filesystem::path would read the bytes one by one as characters.
std::filesystem::path PathOf(const std::string& name);

#if defined(_WIN32)
// A UTF-8 name as the wide string the Windows calls take (empty when it is not UTF-8).
std::wstring Widen(const std::string& text);
#endif

// Creates path as a new file open for writing; nullptr (with a one-line reason) when anything,
// a file or a link, already has that name.
std::FILE* CreateNewFile(const std::string& path, std::string* error);
// The same as a file descriptor, for a child process's output; -1 on failure.
int CreateNewFileDescriptor(const std::string& path, std::string* error);

// Renames the finished file part to path, replacing what path names.
bool MoveIntoPlace(const std::string& part, const std::string& path, std::string* error);

// "dir/.name.<process id>.partial": a name beside path that only this process uses.
std::string OwnPartName(const std::string& path);

// Takes folder for this process: creates "folder/.yrd-capture.lock" new, holding the process
// id. A lock left by a process that no longer runs is taken over; one held by a running process
// refuses, with a one-line reason naming it. Released by ReleaseFolders (also at exit).
bool LockFolder(const std::string& folder, std::string* error);
// Makes a new hidden folder inside folder, which only this user may enter, for the unfinished
// files; removed with what it holds by ReleaseFolders (also at exit).
bool MakeWorkFolder(const std::string& folder, std::string* path, std::string* error);
// Removes the work folders and the locks this process made (a lock only while it still names
// this process). Safe to call more than once.
void ReleaseFolders();
