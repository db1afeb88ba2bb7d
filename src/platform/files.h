// platform/files.h: read-only disk files for the archive layer, and the lookup of a show name
// ("all\up.vey") on a file system whose separators and letter case differ from the show's.
#pragma once
#include <cstdint>

// An open file; fd < 0 when closed.
struct PlatformFile {
    int fd;
};

constexpr int MaxDiskPath = 1024;  // bytes of a resolved path, with its nul

// Each returns 0 or the errno of the failed call.
// Read-only; others may write. Only regular files open: anything else (a named pipe, a device,
// a directory) gives ENOENT, as a missing file does, and never blocks.
int32_t OpenDiskFile(PlatformFile* file, const char* path);
int32_t ReadDiskFile(PlatformFile* file, void* destination, uint32_t count, uint32_t* got);
int32_t SeekDiskFile(PlatformFile* file, uint64_t position);  // absolute
int32_t TellDiskFile(PlatformFile* file, uint64_t* position);
int32_t SizeDiskFile(PlatformFile* file, uint64_t* size);
int32_t CloseDiskFile(PlatformFile* file);  // fd becomes -1

// The current folder's path, UTF-8, into path (capacity bytes); false when it does not fit or
// cannot be found.
bool CurrentFolder(char* path, int capacity);

// Resolves name relative to the current directory: '\' and '/' separate components; a component
// absent as spelled matches the first directory entry equal to it without regard to ASCII case.
// The last component must be a regular file (directories are not files). Writes the real path
// to path (capacity bytes) and returns true when found.
bool FindDiskFile(const char* name, char* path, int capacity);
