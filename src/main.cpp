// main.cpp: the show's entry point.
#include "platform/process.h"
#include "program/program.h"

int main(int argc, char** argv) {
    StartProcess();
    return RunProgram(argc - 1, argv + 1);
}
