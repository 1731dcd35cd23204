#!/usr/bin/env bash
# Lane: the Windows programs. Cross-builds both tools and the unit tests with
# Debian's mingw-w64 (posix threads, linked statically), runs every unit test
# that needs no POSIX as a Windows program under wine with no display, runs
# both tools under wine in a pseudo-terminal, and makes the zip
# (build-windows/drivetools-<version>-windows-x86_64.zip).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/deps.sh
# wine without what it only recommends: no desktop, fonts or sound for console programs.
need_packages --no-recommends g++-mingw-w64-x86-64-posix wine wine64 googletest
need_packages cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libvterm-dev

log() { echo "lane-windows: $*" >&2; }
build=$root/build-windows

log "cross build"
cmake -S . -B "$build" -G Ninja -DBUILD_TESTING=ON -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
cmake --build "$build"

# wine in a prefix of its own, without a display, quiet, and without the .NET
# and HTML engines that a new prefix would otherwise offer to fetch.
export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  log "wine prefix"
  wineboot -i >/dev/null 2>&1
  wineserver -w  # until the prefix is written and its server gone
fi
# One server for the whole lane, ended with it, and wine's services started
# on it here: a test program that started them would hand them its output
# pipe or its pseudo-terminal, which then would not close at its end.
wineserver -p 2>/dev/null || true  # fails when one runs already: that one serves
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot >/dev/null 2>&1

log "unit tests under wine"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -LE slow

log "both tools under wine in a pseudo-terminal"
cmake -S . -B build -G Ninja -DBUILD_TESTING=ON >/dev/null
cmake --build build --target wine_smoke_tests >/dev/null
RATIX_EXE=$build/bin/ratix.exe BLOCKMAP_EXE=$build/bin/blockmap.exe build/tests/e2e/wine_smoke_tests

log "zip"
rm -f "$build"/drivetools-*.zip
(cd "$build" && cpack -G ZIP >/dev/null)
zip=$(ls "$build"/drivetools-*-windows-x86_64.zip)
contents=$(cmake -E tar tf "$zip" | sort | tr '\n' ' ')
[ "$contents" = "README.md blockmap.exe ratix.exe " ] || { log "the zip holds: $contents"; exit 1; }
log "made $zip"
