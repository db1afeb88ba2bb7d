// platform/data_folder.cpp: the folder of the show's data set.
#include "platform/data_folder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

#ifndef YRD_DATA_DIR
#define YRD_DATA_DIR ""
#endif

static char Folder[MaxDiskPath];

const char* DataFolder() {
    char found[MaxDiskPath];
    if (FindDiskFile("system.xm", found, sizeof found) || FindDiskFile("yrd.dat", found, sizeof found)) return "";
    const char* chosen = std::getenv("YRD_DATA");
    if (chosen == nullptr || *chosen == '\0') chosen = YRD_DATA_DIR;
    const size_t length = std::strlen(chosen);
    if (length == 0) return "";
    const bool ends = chosen[length - 1] == '/' || chosen[length - 1] == '\\';
    const int n = std::snprintf(Folder, sizeof Folder, "%s%s", chosen, ends ? "" : "/");
    // A folder too long to name cannot be opened either: the working folder, whose messages say
    // what is missing.
    return n > 0 && n < static_cast<int>(sizeof Folder) ? Folder : "";
}

bool DataFilePath(const char* name, char* path, int capacity) {
    const int n = std::snprintf(path, static_cast<size_t>(capacity), "%s%s", DataFolder(), name);
    if (n >= 0 && n < capacity) return true;
    if (capacity > 0) path[0] = '\0';
    return false;
}
