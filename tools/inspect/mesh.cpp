// tools/inspect/mesh.cpp: placeholder until this view lands.
#include <cstdio>
#include "inspect/inspect.h"
int InspectMesh(int, char**) {
    std::fprintf(stderr, "yrd-inspect: this view is not built yet\n");
    return 2;
}
