# tools/cross/windows_deps.cmake: the libraries of the Windows build, linked statically, under the
# names the native build gets from pkg-config (PkgConfig::SDL2, PkgConfig::XMP, PkgConfig::PNG)
# and CMake (ZLIB::ZLIB). SDL2, libxmp and libpng come from the folders windows_libs.sh prints
# (YRD_WINDOWS_PREFIXES, given by `make windows`); zlib from Debian's libz-mingw-w64-dev.
foreach(prefix ${YRD_WINDOWS_PREFIXES})
    if(EXISTS ${prefix}/include/SDL2/SDL.h)
        set(YRD_SDL2_PREFIX ${prefix})
    elseif(EXISTS ${prefix}/include/xmp.h)
        set(YRD_XMP_PREFIX ${prefix})
    elseif(EXISTS ${prefix}/include/png.h)
        set(YRD_PNG_PREFIX ${prefix})
    endif()
endforeach()
if(NOT YRD_SDL2_PREFIX OR NOT YRD_XMP_PREFIX OR NOT YRD_PNG_PREFIX)
    message(FATAL_ERROR "The Windows build needs YRD_WINDOWS_PREFIXES, the folders of SDL2, libxmp "
                        "and libpng that tools/cross/windows_libs.sh prints (make windows gives them)")
endif()

find_library(YRD_ZLIB_ARCHIVE NAMES libz.a REQUIRED)
find_path(YRD_ZLIB_INCLUDE zlib.h REQUIRED)
add_library(ZLIB::ZLIB INTERFACE IMPORTED)
target_include_directories(ZLIB::ZLIB INTERFACE ${YRD_ZLIB_INCLUDE})
# zlib at the end of every link line, after libpng and our own code that call it.
string(APPEND CMAKE_C_STANDARD_LIBRARIES " ${YRD_ZLIB_ARCHIVE}")
string(APPEND CMAKE_CXX_STANDARD_LIBRARIES " ${YRD_ZLIB_ARCHIVE}")

add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
target_include_directories(PkgConfig::SDL2 INTERFACE ${YRD_SDL2_PREFIX}/include/SDL2)
# SDL's own main stays out (SDL_MAIN_HANDLED): the programs keep their plain main.
target_compile_definitions(PkgConfig::SDL2 INTERFACE SDL_MAIN_HANDLED)
target_link_libraries(PkgConfig::SDL2 INTERFACE ${YRD_SDL2_PREFIX}/lib/libSDL2.a
    user32 gdi32 winmm imm32 ole32 oleaut32 version uuid advapi32 setupapi shell32 dinput8)

add_library(PkgConfig::XMP INTERFACE IMPORTED)
target_include_directories(PkgConfig::XMP INTERFACE ${YRD_XMP_PREFIX}/include)
# libxmp 4.5.0's name for "linked statically": without it xmp.h asks for the DLL's imports.
target_compile_definitions(PkgConfig::XMP INTERFACE BUILDING_STATIC LIBXMP_STATIC)
target_link_libraries(PkgConfig::XMP INTERFACE ${YRD_XMP_PREFIX}/lib/libxmp.a)

add_library(PkgConfig::PNG INTERFACE IMPORTED)
target_include_directories(PkgConfig::PNG INTERFACE ${YRD_PNG_PREFIX}/include)
target_link_libraries(PkgConfig::PNG INTERFACE ${YRD_PNG_PREFIX}/lib/libpng16.a)

# One exe each, nothing beside it: libgcc, libstdc++ and winpthreads linked in.
add_link_options(-static -static-libgcc -static-libstdc++)
# GCC keeps the stack 16-byte aligned on Win64 and cannot realign it for 32- and 64-byte vector
# spills; unaligned moves for every vector load and store make such a spill safe.
add_compile_options(-Wa,-muse-unaligned-vector-move)
# windows.h without its rarely used parts and without the min and max macros.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _USE_MATH_DEFINES)
# Compiled as the native build is (the same optimisation), shipped without symbols.
add_link_options(-s)
# The test programs run under Wine, in a prefix inside this build folder.
set(CMAKE_CROSSCOMPILING_EMULATOR env YRD_WINEPREFIX=${CMAKE_BINARY_DIR}/wine
    ${CMAKE_SOURCE_DIR}/tools/cross/wine_run.sh)
