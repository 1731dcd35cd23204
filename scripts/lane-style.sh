#!/usr/bin/env bash
# Style lane: every C++ file as clang-format lays it out, clang-tidy's
# checks (.clang-tidy) clean over what the native build compiles, and the
# console layer's includes running down its layers only. Installs what it
# needs when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
need_packages cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev \
  clang-format-14 clang-tidy-14

status=0
bash scripts/check-layers.sh || status=1

unformatted=$(git ls-files '*.cc' '*.h' | xargs clang-format-14 --dry-run 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning:.*/\1/p' | sort -u)
if [ -n "$unformatted" ]; then
  echo "not as clang-format lays them out (clang-format-14 -i FILE):" >&2
  echo "$unformatted" >&2
  status=1
fi

# The Windows files need the cross build's headers: the Windows lane
# compiles them with warnings on; here the host's build is checked, the
# tests' own files left out to keep the lane short (their helpers stay in).
cmake -S . -B build-style -G Ninja -DBUILD_TESTING=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
if ! git ls-files 'console/*.cc' 'ratix/*.cc' 'blockmap/*.cc' 'tests/*.cc' 'bench/*.cc' |
    grep -v -e '^console/windows/' -e '^console/web/' -e 'wine_smoke' -e 'io_fault_shim' -e 'approximate_node_bench' -e '_test\.cc$' |
    xargs -P "$(nproc)" -n 4 clang-tidy-14 -p build-style --quiet 2>/dev/null; then
  echo "clang-tidy: findings above" >&2
  status=1
fi
[ "$status" = 0 ] && echo "style: clean"
exit "$status"
