// tests/golden/make_table.cpp: yrd-golden-table [stills|frames], one part of the golden table of
// frames for the data in the working folder, on standard output; without an argument, the
// table's opening comment. `make golden` runs it three times into tests/golden/frames.txt (each
// run of the show needs a process of its own).
#include <cstdio>
#include <cstring>
#include <string>

#include "golden/golden_frames.h"

int main(int argc, char** argv) {
    std::string text = GoldenTableHeader;
    if (argc > 1 && std::strcmp(argv[1], "stills") == 0) {
        text = GoldenStills();
    } else if (argc > 1 && std::strcmp(argv[1], "frames") == 0) {
        text = GoldenEveryTwoSeconds();
    } else if (argc > 1) {
        std::fprintf(stderr, "usage: yrd-golden-table [stills|frames]\n");
        return 2;
    }
    return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}
