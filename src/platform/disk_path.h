// platform/disk_path.h: a disk path built component by component, for the name lookups of
// files.cpp and files_windows.cpp.
#pragma once
#include <cstddef>
#include <cstring>

// Appends component (length bytes) to path at *used, with a '/' before it when separator is
// set; false, with path unchanged, when the result and its nul do not fit in capacity bytes.
inline bool AppendComponent(char* path, int capacity, int* used, const char* component, size_t length,
                            bool separator) {
    const size_t need = static_cast<size_t>(*used) + (separator ? 1 : 0) + length + 1;
    if (need > static_cast<size_t>(capacity)) return false;
    if (separator) path[(*used)++] = '/';
    std::memcpy(path + *used, component, length);
    *used += static_cast<int>(length);
    path[*used] = '\0';
    return true;
}
