// program/program.h: the start-up list and the program body, on top of every other floor.
#pragma once

// Runs the start-up routines in their fixed order, then the program body; the exit code.
int RunProgram(int argumentCount, const char* const* arguments);
