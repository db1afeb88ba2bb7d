// tools/inspect/main.cpp: yrd-inspect, a look into the show's data with the show's own readers.
#include <cstdio>
#include <cstring>

#include "inspect/inspect.h"

static void PrintUsage() {
    std::fprintf(stderr,
                 "usage: yrd-inspect ARCHIVE                 list the members\n"
                 "       yrd-inspect ARCHIVE MEMBER OUTFILE  write one member's bytes\n"
                 "       yrd-inspect picture ...             decode a picture to PNG\n"
                 "       yrd-inspect mesh ...                summarise a .3ds mesh\n");
}

int main(int argc, char** argv) {
    // With no arguments usage goes to stderr and the exit code is 2, as against 0 for -h.
    if (argc < 2) {
        PrintUsage();
        return 2;
    }
    // The picture and mesh views get only the arguments after the verb.
    if (std::strcmp(argv[1], "picture") == 0) return InspectPicture(argc - 2, argv + 2);
    if (std::strcmp(argv[1], "mesh") == 0) return InspectMesh(argc - 2, argv + 2);
    if (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        PrintUsage();
        return 0;
    }
    // Any other first word is an archive path; the view sees it as its own argv[0].
    return InspectArchive(argc - 1, argv + 1);
}
