#!/usr/bin/env bash
# Sanitizer lane: builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang) in build-asan/ and runs the unit and
# end-to-end tests, the slow scans left out. The sanitizers report into log
# files, since a report on the screen would garble what the end-to-end tests
# read from the terminal; any report fails the lane and is shown.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
need_packages cmake ninja-build clang-14 libclang-rt-14-dev pkg-config libgtest-dev libgmock-dev libvterm-dev

CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan -G Ninja -DBUILD_TESTING=ON -DSANITIZE=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
cmake --build build-asan

reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:log_path=$reports/report"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/report"
status=0
# The scans near 2^31 take minutes under the sanitizers.
ctest --test-dir build-asan --output-on-failure -j"$(nproc)" -LE slow || status=$?
if compgen -G "$reports/*" >/dev/null; then
  for report in "$reports"/*; do
    echo "sanitizer report $(basename "$report"):"
    cat "$report"
  done
  status=1
fi
exit "$status"
