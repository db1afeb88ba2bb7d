// main.cpp: the show's entry point.
#include "program/program.h"

int main(int argc, char** argv) { return RunProgram(argc - 1, argv + 1); }
