#!/usr/bin/env bash
# The console layer's includes run down its layers only, never up; the
# layers above the console reach it only through its seam; no platform
# folder includes another's. Every include of console/ is checked against
# the order below (docs/architecture.md shows the same order).
set -euo pipefail
cd "$(dirname "$0")/.."

# A file's layer: its folder's place in the order. The files at the top of
# console/ are the console itself, above the terminal and below the text
# files that use it.
layer() {
  case $1 in
    console/base/*) echo 0 ;;
    console/numbers/*) echo 1 ;;
    console/text/*) echo 2 ;;
    console/lines/*) echo 3 ;;
    console/system/*) echo 4 ;;
    console/keys/*) echo 5 ;;
    console/screen/*) echo 6 ;;
    console/terminal/*) echo 7 ;;
    console/*/*/*) echo "unknown" ;;
    console/text_files/*) echo 9 ;;
    console/tool/*) echo 10 ;;
    console/posix/* | console/windows/* | console/web/*) echo 11 ;;
    console/*/*) echo "unknown" ;;
    console/*) echo 8 ;;
    ratix/* | blockmap/*) echo 12 ;;  # the tools, over all of it
  esac
}
platform() {
  case $1 in
    console/posix/*) echo posix ;;
    console/windows/*) echo windows ;;
    console/web/*) echo web ;;
  esac
}

# What the console shows the layers above it: its public headers (those
# that console.h brings) and the text files' seam, never its state.
seam() {
  case $1 in
    console/console.h | console/failure_report.h | console/line_input.h | console/text_file_seam.h) return 0 ;;
    *) return 1 ;;
  esac
}

faults=0
while IFS= read -r file; do
  case $file in *_test.cc) continue ;; esac  # tests reach into any layer they test
  own=$(layer "$file")
  if [ "$own" = unknown ]; then
    echo "$file: a folder that has no place among the layers" >&2
    faults=$((faults + 1))
    continue
  fi
  while IFS= read -r included; do
    theirs=$(layer "$included")
    if [ "$theirs" = unknown ] || [ "$theirs" -gt "$own" ]; then
      echo "$file includes $included, a higher layer" >&2
      faults=$((faults + 1))
    elif [ "$own" = 11 ] && [ "$theirs" = 11 ] && [ "$(platform "$file")" != "$(platform "$included")" ]; then
      echo "$file includes $included, another platform's" >&2
      faults=$((faults + 1))
    elif [ "$theirs" = 8 ] && [ "$own" != 8 ] && ! seam "$included"; then
      echo "$file includes $included, the console's inside: only its seam is open to the layers above" >&2
      faults=$((faults + 1))
    fi
  done < <(sed -n 's/^#include "\(console\/[^"]*\)".*/\1/p' "$file")
done < <(git ls-files 'console/*.h' 'console/*.cc' 'ratix/*.h' 'ratix/*.cc' 'blockmap/*.h' 'blockmap/*.cc')
echo "layers: $faults include(s) out of order"
[ "$faults" = 0 ]
