#!/usr/bin/env bash
# tools/cross/wine_ctest.sh BUILD [CTEST OPTIONS]: the Windows build's tests under Wine. One Wine
# server for the whole run, in the prefix BUILD/wine: Wine's background services are started
# first with their output detached (started by the first test instead, they would hold CTest's
# output pipe open and CTest would wait for them), then CTest, then the server is stopped.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64
mkdir -p "$WINEPREFIX"
/usr/lib/wine/wineserver -p
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
/usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true
# The tests' "/tmp/..." names are C:\tmp\... under Wine.
mkdir -p "$WINEPREFIX/drive_c/tmp"
ctest --test-dir "$build" --output-on-failure --timeout 300 "$@"
