#!/usr/bin/env bash
# The console layer's includes run down its layers only, never up, and no
# platform folder includes another's: every include of console/ is checked
# against the order below (the README's map shows the same order).
set -euo pipefail
cd "$(dirname "$0")/.."

# A file's layer: its folder's place in the order; the files at the top of
# console/ are the console itself, above the terminal.
layer() {
  case $1 in
    console/numbers/*) echo 0 ;;
    console/text/*) echo 1 ;;
    console/files/*) echo 2 ;;
    console/keys/*) echo 3 ;;
    console/screen/*) echo 4 ;;
    console/terminal/*) echo 5 ;;
    console/tool/*) echo 7 ;;
    console/posix/* | console/windows/* | console/web/*) echo 8 ;;
    console/*/*) echo "unknown" ;;
    console/*) echo 6 ;;
  esac
}
platform() {
  case $1 in
    console/posix/*) echo posix ;;
    console/windows/*) echo windows ;;
    console/web/*) echo web ;;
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
    elif [ "$own" = 8 ] && [ "$theirs" = 8 ] && [ "$(platform "$file")" != "$(platform "$included")" ]; then
      echo "$file includes $included, another platform's" >&2
      faults=$((faults + 1))
    fi
  done < <(sed -n 's/^#include "\(console\/[^"]*\)".*/\1/p' "$file")
done < <(git ls-files 'console/*.h' 'console/*.cc')
echo "layers: $faults include(s) out of order"
[ "$faults" = 0 ]
