# tools/cross/aarch64.cmake: CMake toolchain for 64-bit ARM Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu). YRD_ARM64_SYSROOT names the folder arm64_sysroot.sh made: its root/
# holds the arm64 libraries, headers, pkg-config and CMake files. The test programs run under
# qemu-user with that root as the arm64 file system (qemu_run.sh).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The compiler checks' projects get it too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES YRD_ARM64_SYSROOT)
if(NOT YRD_ARM64_SYSROOT)
    message(FATAL_ERROR "YRD_ARM64_SYSROOT: the folder tools/cross/arm64_sysroot.sh prints")
endif()
set(YRD_ARM64_ROOT ${YRD_ARM64_SYSROOT}/root)
set(YRD_ARM64_LIBS ${YRD_ARM64_ROOT}/usr/lib/aarch64-linux-gnu ${YRD_ARM64_ROOT}/lib/aarch64-linux-gnu
    ${YRD_ARM64_ROOT}/usr/lib/aarch64-linux-gnu/pulseaudio)

set(CMAKE_FIND_ROOT_PATH ${YRD_ARM64_ROOT} /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The cross compiler also searches the machine's /usr/include (amd64 headers): the arm64 ones
# come first. The libraries' own dependencies are found in the root when linking.
set(CMAKE_C_FLAGS_INIT "-isystem ${YRD_ARM64_ROOT}/usr/include/aarch64-linux-gnu -isystem ${YRD_ARM64_ROOT}/usr/include")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT}")
string(REPLACE ";" ":" rpath_link "${YRD_ARM64_LIBS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${rpath_link}")

# pkg-config reads the arm64 .pc files and puts the root before their paths.
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${YRD_ARM64_ROOT})
set(ENV{PKG_CONFIG_LIBDIR} "${YRD_ARM64_ROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${YRD_ARM64_ROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# No run path into the root: qemu-user finds the libraries there as the arm64 system would, and
# the packaged programs carry none.
set(CMAKE_SKIP_RPATH ON)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/qemu_run.sh;${YRD_ARM64_ROOT})
