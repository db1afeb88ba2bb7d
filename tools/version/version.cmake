# tools/version/version.cmake: writes OUT, the C++ file defining ProgramVersion (src/program/version.h)
# from VERSION (the CMake project version) and, in a git checkout at SOURCE, its commit:
#   cmake -DVERSION=1.0.0 -DSOURCE=DIR -DOUT=FILE -P version.cmake
# The file is rewritten only when its text changes, so a build without a new commit relinks nothing.
set(text "${VERSION}")
find_program(GIT git)
if(GIT AND EXISTS "${SOURCE}/.git")
    execute_process(COMMAND ${GIT} -C "${SOURCE}" rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND commit)
        # Tracked files changed since the commit: the build is not the commit's alone.
        execute_process(COMMAND ${GIT} -C "${SOURCE}" diff --quiet HEAD -- RESULT_VARIABLE modified ERROR_QUIET)
        if(modified EQUAL 1)
            set(text "${text} (commit ${commit}, modified)")
        else()
            set(text "${text} (commit ${commit})")
        endif()
    endif()
endif()
set(code "// Written by tools/version/version.cmake.\n#include \"program/version.h\"\n\nconst char* const ProgramVersion = \"${text}\";\n")
if(EXISTS "${OUT}")
    file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL code)
    file(WRITE "${OUT}" "${code}")
endif()
