#!/usr/bin/env bash
# tools/cross/wine_run.sh PROGRAM.exe [ARGUMENTS]: runs a Windows program under Wine in the
# prefix YRD_WINEPREFIX (by default wine/ beside this build's CTestTestfile), quietly and without
# Wine's installer prompts. CTest's cross-compiling emulator for the Windows build.
set -e
: "${YRD_WINEPREFIX:=$PWD/wine}"
export WINEPREFIX=$YRD_WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Never a console window or a Wine desktop of its own.
export WINEARCH=win64
exec /usr/lib/wine/wine64 "$@"
