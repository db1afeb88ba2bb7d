// tools/make_data/main.cpp: yrd-make-data FOLDER writes the default data set into FOLDER, so the
// show can run on a fresh checkout: the module "system.xm" and the archive "yrd.dat".
#include <cstdio>
#include <filesystem>
#include <string>

#include "lib/xm_writer.h"
#include "make_data/data_set.h"
#include "make_data/music.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: yrd-make-data FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string module = (folder / "system.xm").string();
    if (!WriteXmFile(MakeShowModule(), module.c_str())) {
        std::fprintf(stderr, "yrd-make-data: cannot write %s\n", module.c_str());
        return 1;
    }
    std::printf("wrote %s\n", module.c_str());
    const std::string archive = (folder / "yrd.dat").string();
    if (!WriteDataArchive(archive)) return 1;
    std::printf("wrote %s\n", archive.c_str());
    return 0;
}
