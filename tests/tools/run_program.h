// tests/tools/run_program.h: the show and its tools run as programs by the tools' tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct ProgramRun {
    int exitCode = -1;   // -1 when the program did not exit normally
    std::string errors;  // standard error
};

// Runs program in folder with arguments, SDL's dummy drivers and the environment entries given
// ("PATH=..."); its standard output goes nowhere. SIGTERM after stopAfterMs, SIGKILL and a test
// failure after limitMs (either never when negative).
ProgramRun RunProgram(const char* program, const std::filesystem::path& folder, std::vector<std::string> arguments,
                      int stopAfterMs = -1, int limitMs = -1, std::vector<std::string> environment = {});

// The whole text of a file; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& path);
