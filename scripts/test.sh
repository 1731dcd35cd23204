#!/usr/bin/env bash
# Builds everything and runs every test. Installs the Debian packages that the
# build and the tests need when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
need_packages cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev
cmake -S . -B build -G Ninja -DBUILD_TESTING=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j"$(nproc)"
