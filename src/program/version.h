// program/version.h: the programs' version, from the CMake project version and, in a build from a
// git checkout, the commit: "1.0.0 (commit 0123456789ab)". Written at build time into the build
// folder (tools/version/version.cmake) and linked by the show and its tools only.
#pragma once

extern const char* const ProgramVersion;
