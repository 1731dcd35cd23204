#!/usr/bin/env bash
# Builds the tools and starts one of them: scripts/run.sh ratix | blockmap
set -euo pipefail
tool=${1:-ratix}
case "$tool" in ratix|blockmap) ;; *) echo "usage: $0 ratix|blockmap" >&2; exit 2 ;; esac
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
need_packages cmake ninja-build g++
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" --target "$tool" >/dev/null
exec "$root/build/bin/$tool"
