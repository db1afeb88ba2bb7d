// tools/inspect/archive.cpp: placeholder until this view lands.
#include <cstdio>
#include "inspect/inspect.h"
int InspectArchive(int, char**) {
    std::fprintf(stderr, "yrd-inspect: this view is not built yet\n");
    return 2;
}
