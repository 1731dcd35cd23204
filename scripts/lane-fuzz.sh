#!/usr/bin/env bash
# Fuzz lane: builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer in build-fuzz/, then runs each from its seed
# corpus for a bounded time. A crash, a broken check or a hang fails the lane
# and shows the input that caused it. What the fuzzers find stays in a
# temporary folder: nothing is written into the repository.
# Usage: scripts/lane-fuzz.sh [seconds-per-target]   (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
need_packages cmake ninja-build clang-14 libclang-rt-14-dev pkg-config libvterm-dev
seconds=${1:-20}

CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DBUILD_TESTING=OFF -DFUZZ=ON >/dev/null
cmake --build build-fuzz --target fuzz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export UBSAN_OPTIONS=print_stacktrace=1
passed=0 failed=0
for source in fuzz/*_fuzzer.cc; do
  target=$(basename "$source" .cc)
  name=${target%_fuzzer}
  mkdir -p "$work/$name"
  # The first folder takes the inputs found; the seeds are only read.
  if build-fuzz/fuzz/"$target" -max_total_time="$seconds" -timeout=10 -artifact_prefix="$work/$name-" \
      "$work/$name" "fuzz/corpus/$name" >"$work/$name.log" 2>&1; then
    echo "fuzz $name: $(grep -Eo 'Done [0-9]+ runs' "$work/$name.log" | tail -n 1)"
    passed=$((passed + 1))
  else
    echo "fuzz $name: FAILED"
    tail -n 60 "$work/$name.log"
    for input in "$work/$name"-*; do
      [ -e "$input" ] || continue
      echo "input $(basename "$input") (run again: build-fuzz/fuzz/$target FILE):"
      od -A x -t x1z -v "$input" | head -n 40
    done
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" = 0 ]
