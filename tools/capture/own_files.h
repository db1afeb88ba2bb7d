// capture/own_files.h: how the capture makes its files, so that nothing but the output it was
// asked for is ever written. Every file is created new (never opened through a name that exists,
// nor through a link), unfinished files live in a hidden work folder of this run's own, and a
// finished file is renamed into place (replacing a link there, never writing through it). A lock
// file keeps a second capture out of a folder this one writes into.
// The lock's flow is the same on every system (own_files.cpp); the calls under it that differ
// are in system_files.h.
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

// The characters that end a folder's name given on the command line ("/", and "\\" on Windows),
// and the same said for a message ("/", or "/ or \\").
bool EndsWithFolderSeparator(const std::string& name);
extern const char* const FolderEndingText;
// How a user gets ffmpeg onto PATH, for a message.
extern const char* const FfmpegAdvice;

// Takes folder for this process: places "folder/.yrd-capture.lock", holding the process id and
// the name of the work folder (workFolder, made in folder before), whole under its name while the
// system's lock on it is held (system_files.h). A lock no running capture holds is stale,
// whatever process id it names: it is taken over, and the work folder it names is removed with
// what it holds. Only one process can take a stale lock over. A lock a running capture holds
// refuses, with a one-line reason naming its process; anything else at the lock's name (a link,
// a folder, a named pipe) refuses too. Released by ReleaseFolders (also at exit).
bool LockFolder(const std::string& folder, const std::string& workFolder, std::string* error);
// Makes a new hidden folder inside folder, which only this user may enter, for the unfinished
// files; removed with what it holds by ReleaseFolders (also at exit).
bool MakeWorkFolder(const std::string& folder, std::string* path, std::string* error);
// Removes the work folders and the locks this process made. Safe to call more than once.
void ReleaseFolders();
