# tools/cross/mingw64.cmake: CMake toolchain for 64-bit Windows with Debian's mingw-w64 (the posix
# thread model, for std::thread). YRD_WINDOWS_PREFIXES (a list) names the folders holding the
# libraries built by windows_libs.sh; the test programs run under Wine (a prefix inside the build
# folder, made by the emulator script).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(YRD_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${YRD_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${YRD_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${YRD_MINGW}-windres)
set(CMAKE_AR ${YRD_MINGW}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${YRD_MINGW}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${YRD_MINGW} ${YRD_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
