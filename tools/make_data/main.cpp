// tools/make_data/main.cpp: yrd-make-data FOLDER writes a stand-in data set into FOLDER, so the
// show can run on a fresh checkout: a module long enough to reach every scene.
#include <cstdio>
#include <filesystem>
#include <string>

#include "lib/xm_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: yrd-make-data FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The last scene starts at order position 68, row 32; 72 positions reach it and loop.
    const std::string module = (folder / "system.xm").string();
    if (!WriteTestModule(module.c_str(), 72, 6, 125)) {
        std::fprintf(stderr, "yrd-make-data: cannot write %s\n", module.c_str());
        return 1;
    }
    std::printf("wrote %s\n", module.c_str());
    return 0;
}
