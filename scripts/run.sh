#!/usr/bin/env bash
# Builds the tools and starts one of them, with the arguments that follow:
#   scripts/run.sh ratix | blockmap [ARGUMENTS...]
# Installs only what building the tools needs, and builds them in build-run/,
# apart from the tests' build/. The build is quiet unless it fails.
set -euo pipefail
tool=${1:-ratix}
case "$tool" in ratix|blockmap) ;; *) echo "usage: $0 ratix|blockmap [ARGUMENTS...]" >&2; exit 2 ;; esac
(($#)) && shift
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
need_packages cmake ninja-build g++
build=$root/build-run
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Testing off, and the test packages out of sight even where they are
# installed: the tools build from the compiler alone.
if ! { cmake -S "$root" -B "$build" -G Ninja --no-warn-unused-cli -DBUILD_TESTING=OFF \
         -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
         -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON &&
       cmake --build "$build" --target ratix blockmap; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "$0: the build failed" >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
exec "$build/bin/$tool" "$@"
