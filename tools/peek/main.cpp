// tools/peek/main.cpp: yrd-peek, a look into the show's data with the show's own readers.
#include <cstdio>
#include <cstring>

#include "peek/peek.h"
#include "program/version.h"

// Prints usage and the version on standard error. The caller picks the exit code: 2 when arguments
// are missing, 0 when help was asked for.
static void PrintUsage() {
    std::fprintf(stderr,
                 "usage: yrd-peek ARCHIVE                 list the members\n"
                 "       yrd-peek ARCHIVE MEMBER OUTFILE  write one member's bytes\n"
                 "       yrd-peek picture ...             decode a picture to PNG\n"
                 "       yrd-peek mesh ...                summarise a .3ds mesh\n"
                 "       yrd-peek --version               this tool's version\n"
                 "yrd-peek %s\n",
                 ProgramVersion);
}

// The first argument picks the view. Anything that is not a known word is taken as an archive path
// and passed on with the arguments that start from it, so PeekArchive sees the archive as its
// argv[0].
int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage();
        return 2;
    }
    if (std::strcmp(argv[1], "picture") == 0) return PeekPicture(argc - 2, argv + 2);
    if (std::strcmp(argv[1], "mesh") == 0) return PeekMesh(argc - 2, argv + 2);
    if (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        PrintUsage();
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("yrd-peek %s\n", ProgramVersion);
        return 0;
    }
    return PeekArchive(argc - 1, argv + 1);
}
