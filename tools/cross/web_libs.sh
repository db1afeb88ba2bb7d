#!/usr/bin/env bash
# tools/cross/web_libs.sh: SDL2, libxmp and zlib for the browser (emscripten, one thread), built
# from Debian's source packages once per machine into cache folders keyed by version:
#   ${YRD_CROSS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/yrd-cross}/<lib>-<version>-wasm32-emscripten
# Each folder holds include/, lib/ (static archives) and licence/, and a file "done" once complete;
# a later run finds it and builds nothing (SDL2's configure alone runs the compiler for minutes).
# Prints the three folders, one a line, on standard output; everything else goes to standard error.
set -euo pipefail

HOST=wasm32-emscripten
SDL2_VERSION=2.26.5+dfsg-1
XMP_VERSION=4.5.0-2
ZLIB_VERSION=1:1.2.13.dfsg-1

CACHE=${YRD_CROSS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/yrd-cross}
JOBS=${JOBS:-$(nproc)}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
mkdir -p "$CACHE"
exec 9>"$CACHE/.lock-$HOST"
flock 9

# The upstream version without Debian's epoch, revision and repack suffix: 1:1.2.13.dfsg-1 -> 1.2.13.
upstream() { local v=${1#*:}; v=${v%-*}; v=${v%%+*}; echo "${v%.dfsg}"; }
folder() { echo "$CACHE/$1-$(upstream "$2")-$HOST"; }

SDL2_DIR=$(folder sdl2 "$SDL2_VERSION")
XMP_DIR=$(folder libxmp "$XMP_VERSION")
ZLIB_DIR=$(folder zlib "$ZLIB_VERSION")

need=()
[ -f "$SDL2_DIR/done" ] || need+=("libsdl2=$SDL2_VERSION")
[ -f "$XMP_DIR/done" ] || need+=("libxmp=$XMP_VERSION")
[ -f "$ZLIB_DIR/done" ] || need+=("zlib=$ZLIB_VERSION")

if [ ${#need[@]} -gt 0 ]; then
    for tool in emcc emcmake emconfigure emmake; do
        command -v $tool >/dev/null || { echo "web_libs: $tool is missing (apt-get install emscripten)" >&2; exit 1; }
    done
    work=$(mktemp -d "$CACHE/.work.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    "$(dirname "$0")/debian_sources.sh" "$work" "${need[@]}"

    # Builds into a scratch prefix and moves it into place only when complete.
    start() { rm -rf "$1.part"; mkdir -p "$1.part/licence" "$1.part/include" "$1.part/lib"; }
    finish() { touch "$1.part/done"; rm -rf "$1"; mv "$1.part" "$1"; echo "web_libs: $1" >&2; }

    if [ ! -f "$ZLIB_DIR/done" ]; then
        start "$ZLIB_DIR"
        src=$(echo "$work"/src/zlib-*/)
        (cd "$src" && emconfigure ./configure --static >&2 && emmake make -j "$JOBS" libz.a >&2)
        cp "$src/zlib.h" "$src/zconf.h" "$ZLIB_DIR.part/include/"
        cp "$src/libz.a" "$ZLIB_DIR.part/lib/"
        sed -n '/^Copyright/,$p' "$src/README" >"$ZLIB_DIR.part/licence/zlib.txt"
        finish "$ZLIB_DIR"
    fi

    if [ ! -f "$XMP_DIR/done" ]; then
        start "$XMP_DIR"
        src=$(echo "$work"/src/libxmp-*/)
        (cd "$src" && emconfigure ./configure -q --host=wasm32-unknown-emscripten \
            --prefix="$XMP_DIR.part" --enable-static --disable-shared >&2 &&
            emmake make -j "$JOBS" >&2 && emmake make install >&2)
        cp "$src/docs/COPYING.LIB" "$XMP_DIR.part/licence/libxmp.txt" 2>/dev/null ||
            cp "$src"/COPYING* "$XMP_DIR.part/licence/libxmp.txt" 2>/dev/null ||
            cp "$src/debian/copyright" "$XMP_DIR.part/licence/libxmp.txt"
        finish "$XMP_DIR"
    fi

    if [ ! -f "$SDL2_DIR/done" ]; then
        start "$SDL2_DIR"
        src=$(echo "$work"/src/libsdl2-*/)
        emcmake cmake -S "$src" -B "$work/build-sdl2" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_INSTALL_PREFIX="$SDL2_DIR.part" -DSDL_SHARED=OFF -DSDL_STATIC=ON \
            -DSDL_TEST=OFF -DSDL_PTHREADS=OFF -DSDL_THREADS=OFF >&2
        cmake --build "$work/build-sdl2" -j "$JOBS" >&2
        cmake --install "$work/build-sdl2" >&2
        cp "$src/LICENSE.txt" "$SDL2_DIR.part/licence/SDL2.txt"
        finish "$SDL2_DIR"
    fi
fi

echo "$SDL2_DIR"
echo "$XMP_DIR"
echo "$ZLIB_DIR"
