#!/usr/bin/env bash
# tools/cross/windows_libs.sh: SDL2, libxmp and libpng for 64-bit Windows (mingw-w64), built from
# Debian's source packages once per machine into a cache folder keyed by version:
#   ${YRD_CROSS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/yrd-cross}/<lib>-<version>-x86_64-w64-mingw32
# Each folder holds include/, lib/ (static archives), lib/pkgconfig/ and licence/, and a file
# "done" once complete; a later run finds it and builds nothing. zlib comes ready with Debian's
# libz-mingw-w64-dev. The sources are fetched by debian_sources.sh (a private sources list made
# from the system's sources file at run time, private apt state).
# Prints the three folders, one a line, on standard output; everything else goes to standard error.
set -euo pipefail

HOST=x86_64-w64-mingw32
SDL2_VERSION=2.26.5+dfsg-1
XMP_VERSION=4.5.0-2
# The release suite's libpng (with its point-release fixes); the security suite may list a newer one.
PNG_VERSION=1.6.39-2+deb12u5

CACHE=${YRD_CROSS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/yrd-cross}
JOBS=${JOBS:-$(nproc)}
mkdir -p "$CACHE"
exec 9>"$CACHE/.lock"
flock 9

# The upstream version without Debian's revision and repack suffix: 2.26.5+dfsg-1 -> 2.26.5.
upstream() { local v=${1%-*}; echo "${v%%+*}"; }
folder() { echo "$CACHE/$1-$(upstream "$2")-$HOST"; }

SDL2_DIR=$(folder sdl2 "$SDL2_VERSION")
XMP_DIR=$(folder libxmp "$XMP_VERSION")
PNG_DIR=$(folder libpng "$PNG_VERSION")

need=()
[ -f "$SDL2_DIR/done" ] || need+=("libsdl2=$SDL2_VERSION")
[ -f "$XMP_DIR/done" ] || need+=("libxmp=$XMP_VERSION")
[ -f "$PNG_DIR/done" ] || need+=("libpng1.6=$PNG_VERSION")

if [ ${#need[@]} -gt 0 ]; then
    work=$(mktemp -d "$CACHE/.work.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    "$(dirname "$0")/debian_sources.sh" "$work" "${need[@]}"

    export CC=$HOST-gcc-posix CXX=$HOST-g++-posix AR=$HOST-ar RANLIB=$HOST-ranlib RC=$HOST-windres
    toolchain=$(cd "$(dirname "$0")" && pwd)/mingw64.cmake

    # Builds into a scratch prefix and moves it into place only when complete.
    start() { rm -rf "$1.part"; mkdir -p "$1.part/licence"; }
    finish() { touch "$1.part/done"; rm -rf "$1"; mv "$1.part" "$1"; echo "windows_libs: $1" >&2; }

    if [ ! -f "$SDL2_DIR/done" ]; then
        start "$SDL2_DIR"
        src=$(echo "$work"/src/libsdl2-*/)
        cmake -S "$src" -B "$work/build-sdl2" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$SDL2_DIR.part" \
            -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF >&2
        cmake --build "$work/build-sdl2" -j "$JOBS" >&2
        cmake --install "$work/build-sdl2" >&2
        cp "$src/LICENSE.txt" "$SDL2_DIR.part/licence/SDL2.txt"
        finish "$SDL2_DIR"
    fi

    if [ ! -f "$XMP_DIR/done" ]; then
        start "$XMP_DIR"
        src=$(echo "$work"/src/libxmp-*/)
        (cd "$src" && ./configure -q --host=$HOST --prefix="$XMP_DIR.part" \
            --enable-static --disable-shared >&2 && make -j "$JOBS" >&2 && make install >&2)
        cp "$src/docs/COPYING.LIB" "$XMP_DIR.part/licence/libxmp.txt"
        finish "$XMP_DIR"
    fi

    if [ ! -f "$PNG_DIR/done" ]; then
        start "$PNG_DIR"
        src=$(echo "$work"/src/libpng1.6-*/)
        # Only the library: its test programs are not needed.
        (cd "$src" && ./configure -q --host=$HOST --prefix="$PNG_DIR.part" \
            --enable-static --disable-shared >&2 && make -j "$JOBS" libpng16.la >&2)
        mkdir -p "$PNG_DIR.part/include" "$PNG_DIR.part/lib"
        cp "$src/png.h" "$src/pngconf.h" "$src/pnglibconf.h" "$PNG_DIR.part/include/"
        cp "$src/.libs/libpng16.a" "$PNG_DIR.part/lib/"
        cp "$src/LICENSE" "$PNG_DIR.part/licence/libpng.txt"
        finish "$PNG_DIR"
    fi
fi

echo "$SDL2_DIR"
echo "$XMP_DIR"
echo "$PNG_DIR"
