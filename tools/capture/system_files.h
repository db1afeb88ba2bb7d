// capture/system_files.h: the few calls on files and folders that differ from system to system,
// under the capture's own files (own_files.cpp): system_files.cpp on POSIX systems,
// system_files_windows.cpp on Windows. Names are UTF-8.
#pragma once
#include <cstdint>
#include <string>

// A file this process holds open with the system's lock on it: no other process can take the lock
// while the file is open, and the system lets go of it when the process ends in any way (killed
// outright included). POSIX: flock on a descriptor; Windows: a handle that shares no deleting.
struct HeldFile {
    intptr_t handle = -1;  // a descriptor, or a HANDLE; -1 when none
};

// This process's id.
long OwnProcessId();

// The system's words for an error code (errno, or GetLastError's).
std::string SystemReason(long code);

// Makes path new, writes text into it whole and holds it; false with the system's code (the file
// is then gone).
bool CreateHeldFile(const std::string& path, const std::string& text, HeldFile* file, long* code);

enum class PlaceResult { Placed, Taken, Failed };
// Gives the held file, made as part, the name path, unless something already has that name
// (Taken); it stays held under its new name. Never replaces anything.
PlaceResult PlaceHeldFile(HeldFile* file, const std::string& part, const std::string& path, long* code);

enum class HoldResult { Held, HeldElsewhere, NotAFile, Gone, Failed };
// Opens the plain file at path and takes its lock (Held). HeldElsewhere: another process holds
// it; NotAFile: a link, a folder, a named pipe or a device has that name (never followed, never
// waited on); Gone: nothing has the name any more, or it names another file than the one locked.
HoldResult HoldExistingFile(const std::string& path, HeldFile* file, long* code);

// Up to the first 4,096 bytes of the held file.
std::string ReadHeldFile(const HeldFile& file);
// Up to the first 4,096 bytes of the plain file at path, opened without following a link or
// waiting; "" when there is none.
std::string ReadPlainFile(const std::string& path);

// Removes the held file, which path names, and lets go of it.
void RemoveHeldFile(HeldFile* file, const std::string& path);
// Lets go of the held file and leaves it.
void CloseHeldFile(HeldFile* file);

// Makes a new hidden folder "folder/<prefix>XXXXXX" (a name no one could guess) that only this
// user may enter; its path, or "" with the system's code.
std::string MakeHiddenFolder(const std::string& folder, const std::string& prefix, long* code);
// True when path is a folder itself, not a link or other reparse point to one.
bool IsPlainFolder(const std::string& path);
