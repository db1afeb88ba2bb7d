// fuzz/fuzz_input.cpp: the fuzz targets' scratch folder and input files.
#include "fuzz_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

static char Folder[64];
static char Path[256];

static void RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
}

const char* FuzzInputPath(const char* fileName) {
    if (Folder[0] == '\0') {
        // In memory where there is such a file system: rewriting a file on a disk one costs a
        // write to the disk each time (a truncated file is flushed when it is closed).
        std::error_code code;
        const char* base = std::filesystem::is_directory("/dev/shm", code) ? "/dev/shm" : "/tmp";
        std::snprintf(Folder, sizeof Folder, "%s/yrd_fuzz_XXXXXX", base);
        if (mkdtemp(Folder) == nullptr) {
            std::perror("yrd fuzz: scratch folder");
            std::abort();
        }
        std::atexit(RemoveFolder);
    }
    std::snprintf(Path, sizeof Path, "%s/%s", Folder, fileName);
    return Path;
}

bool WriteFuzzInput(const char* path, const uint8_t* data, size_t size) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return close(fd) == 0 && done == size;
}
