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
# A wine process now and then dies at its start, before the test's first
# line, when many start at once: such a test runs once more.
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -LE slow --repeat until-pass:2

log "both tools under wine in a pseudo-terminal"
cmake -S . -B build -G Ninja -DBUILD_TESTING=ON >/dev/null
cmake --build build --target wine_smoke_tests >/dev/null
RATIX_EXE=$build/bin/ratix.exe BLOCKMAP_EXE=$build/bin/blockmap.exe build/tests/e2e/wine_smoke_tests

log "zip"
rm -f "$build"/drivetools-*.zip
(cd "$build" && cpack -G ZIP >/dev/null)
zip=$(ls "$build"/drivetools-*-windows-x86_64.zip)
version=$(sed -n 's/^project(drivetools VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ "$zip" = "$build/drivetools-$version-windows-x86_64.zip" ] || { log "the zip is $zip, not of version $version"; exit 1; }
contents=$(cmake -E tar tf "$zip" | grep -v '/$' | sort | tr '\n' ' ')
expected="README.txt blockmap.exe examples/hubtisch.blk examples/hubtisch.txt ratix.exe "
[ "$contents" = "$expected" ] || { log "the zip holds: $contents, not $expected"; exit 1; }
unpacked=$build/zip-contents
rm -rf "$unpacked" && mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip")
# The README for Windows: CR LF at every line end, the Windows part first.
readme=$unpacked/README.txt
if grep -q $'[^\r]$' "$readme" || grep -qx '' "$readme"; then log "README.txt has a line without CR LF"; exit 1; fi
[ "$(head -n 1 "$readme")" = $'# ratix and blockmap for Windows\r' ] || { log "README.txt does not begin with the Windows part"; exit 1; }
for example in hubtisch.txt hubtisch.blk; do
  cmp -s "$unpacked/examples/$example" "examples/$example" || { log "examples/$example differs in the zip"; exit 1; }
done
# The version resource read back: the fixed part (signature, structure
# version, file and product version as major.minor, patch.0) and the
# strings, which the resource holds in UTF-16.
IFS=. read -r major minor patch <<<"$version"
word() { printf '%02x 00 ' "$1"; }  # a 16-bit number below 256, little-endian
fixed="bd 04 ef fe 00 00 01 00 $(word "$minor")$(word "$major")00 00 $(word "$patch")"
fixed="$fixed$(word "$minor")$(word "$major")00 00 $(word "$patch")"
for program in ratix blockmap; do
  x86_64-w64-mingw32-objcopy -O binary --only-section=.rsrc "$unpacked/$program.exe" "$build/$program.rsrc"
  od -An -tx1 -v "$build/$program.rsrc" | tr -s ' \n' '  ' | grep -q "$fixed" ||
    { log "$program.exe: no version resource of $version"; exit 1; }
  strings=$(strings -el "$build/$program.rsrc" | tr '\n' '|')
  for field in "FileVersion|$version|" "ProductVersion|$version|" "OriginalFilename|$program.exe|" "ProductName|drivetools|"; do
    grep -qF "|$field" <<<"|$strings" || { log "$program.exe: its version resource lacks ${field%%|*} ${field#*|}"; exit 1; }
  done
done
log "made $zip"
