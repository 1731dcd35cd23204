#!/usr/bin/env bash
# Lane: the Windows programs. Cross-builds both tools and the unit tests with
# Debian's mingw-w64 (posix threads, linked statically), runs every unit test
# that needs no POSIX as a Windows program under wine with no display, makes
# the zip (build-windows/drivetools-<version>-windows-x86_64.zip) and checks
# its files, runs both tools under wine in a pseudo-terminal and with pipes,
# the steps of the zip's README.txt among them, and makes the zip twice more
# from the last commit, in two folders at two times: the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/deps.sh
. scripts/build-twice.sh
# wine without what it only recommends: no desktop, fonts or sound for console programs.
need_packages --no-recommends g++-mingw-w64-x86-64-posix wine wine64 googletest
need_packages cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libvterm-dev python3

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
# The README for Windows: CR LF at every line end, its own text, none of
# the project's tree.
readme=$unpacked/README.txt
if grep -q $'[^\r]$' "$readme" || grep -qx '' "$readme"; then log "README.txt has a line without CR LF"; exit 1; fi
[ "$(head -n 1 "$readme")" = $'# ratix and blockmap for Windows\r' ] || { log "README.txt is not the readme for Windows"; exit 1; }
if grep -n 'scripts/\|build-run\|apt-get' "$readme" >&2; then log "README.txt speaks of the project's tree"; exit 1; fi
# The sample listing as it is; its report as the README's steps make it,
# with the listing named as typed there (the wine tests run the steps).
cmp -s "$unpacked/examples/hubtisch.txt" examples/hubtisch.txt || { log "examples/hubtisch.txt differs in the zip"; exit 1; }
cmp -s "$unpacked/examples/hubtisch.blk" <(sed '1s,^File examples/,File examples\\,' examples/hubtisch.blk) ||
  { log "examples/hubtisch.blk in the zip is not the report of examples\\hubtisch.txt"; exit 1; }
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
log "both tools under wine in a pseudo-terminal"
cmake -S . -B build -G Ninja -DBUILD_TESTING=ON >/dev/null
cmake --build build --target wine_smoke_tests >/dev/null
RATIX_EXE=$build/bin/ratix.exe BLOCKMAP_EXE=$build/bin/blockmap.exe ZIP_DIR=$unpacked build/tests/e2e/wine_smoke_tests

log "the same zip from the same commit"
# The zip from the last commit, twice (build-twice.sh).
again=$build/again
build_twice "$again" 'cmake -S . -B build -G Ninja -DBUILD_TESTING=OFF -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
  cmake --build build >/dev/null
  cd build && cpack -G ZIP >/dev/null'
commit=$(git rev-parse HEAD)
one=$again/one/build/drivetools-$version-windows-x86_64.zip
cmp "$one" "$again/second-tree/build/drivetools-$version-windows-x86_64.zip" >&2 ||
  { log "two zips of commit $commit differ"; exit 1; }
when=$(TZ=UTC date -d "@$(git log -1 --format=%ct "$commit")" +%Y%m%d.%H%M%S)
zip_times=$(python3 -c 'import sys, zipfile; print(*sorted({"%04d%02d%02d.%02d%02d%02d" % i.date_time for i in zipfile.ZipFile(sys.argv[1]).infolist()}))' "$one")
# A zip's times have two seconds' steps.
[ "${zip_times%?}" = "${when%?}" ] || { log "the zip's entries are not of the commit's time $when: $zip_times"; exit 1; }
rm -rf "$again"
log "made $zip"
