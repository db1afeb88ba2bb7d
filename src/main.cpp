// main.cpp: the show's entry point.
#include <cstdio>

#include "platform/process.h"
#include "program/program.h"
#include "program/version.h"
#include "shell/messages.h"

int main(int argc, char** argv) {
    // VersionText keeps pointing into this buffer, so the buffer is static.
    static char version[128];
    std::snprintf(version, sizeof version, "yrd %s", ProgramVersion);
    VersionText = version;
    StartProcess();
    // The program's own name is skipped; RunProgram sees only the arguments.
    return RunProgram(argc - 1, argv + 1);
}
