#!/usr/bin/env bash
# Builds the tools and starts one of them, with the arguments that follow:
#   scripts/run.sh ratix | blockmap [ARGUMENTS...]
# Installs only what building the tools needs, and builds them in build-run/,
# apart from the tests' build/. The build is quiet unless it fails.
#   scripts/run.sh web [PORT]
# builds the page with both tools in build-web/page/ and serves it on
# http://localhost:PORT/ (8080 by default) until Ctrl-C; the single file
# build-web/drivetools.html beside it runs without a server.
set -euo pipefail
tool=${1:-ratix}
case "$tool" in ratix|blockmap|web) ;; *) echo "usage: $0 ratix|blockmap [ARGUMENTS...] | web [PORT]" >&2; exit 2 ;; esac
(($#)) && shift
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
if [ "$tool" = web ]; then
  . "$root/scripts/page.sh"
  need_packages python3
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  # Neither an if's condition nor a side of || or &&, where set -e would be
  # off inside: the first step that fails stops the build, its own words
  # in the log, and the step named after them.
  set +e
  (
    set -eE
    # Named once, at this level (a step's own subshell fails as a whole).
    trap 'status=$?; [ "$BASH_SUBSHELL" != 1 ] || echo "$0: failed (exit code $status): $BASH_COMMAND" >&2' ERR
    cd "$root"
    build_page build-web
  ) >"$log" 2>&1
  status=$?
  set -e
  if [ "$status" != 0 ]; then
    cat "$log" >&2
    echo "$0: the page's build failed" >&2
    exit 1
  fi
  rm -f "$log"
  trap - EXIT
  port=${1:-8080}
  echo "the page: http://localhost:$port/ (Ctrl-C stops the server); as one file: $root/build-web/drivetools.html"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$root/build-web/page"
fi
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
