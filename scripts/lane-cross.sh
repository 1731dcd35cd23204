#!/usr/bin/env bash
# Other processors, each with the same results as x86-64, digit for digit:
# - x86-64 with the software extended type forced (SOFT_EXTENDED): every
#   test, the scans near 2^31 among them;
# - aarch64 (long double is binary128 there, so the software type serves),
#   cross-built: the unit tests under qemu-user, and the end-to-end tests of
#   the x86-64 build driving its tools through qemu;
# - 32-bit x86 (no 128-bit integers), cross-built, run natively: the unit
#   tests and the end-to-end tests.
# The scans near 2^31 run in the first build only: they take minutes under
# the emulator, and the 32-bit build computes them with the same x87 unit as
# the default build. Installs the Debian packages it needs when they are
# missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
need_packages cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libvterm-dev googletest \
  g++-aarch64-linux-gnu g++-i686-linux-gnu qemu-user

out=build-cross
jobs=$(nproc)
aarch64Root=/usr/aarch64-linux-gnu
i386Root=/usr/i686-linux-gnu
# Without debug information the three builds take a quarter less time.
common=(-G Ninja -DBUILD_TESTING=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
# The end-to-end tests mostly wait for the programs.
e2eJobs=$((2 * jobs))

# Cross builds compile GoogleTest from Debian's sources with their compiler
# and leave the end-to-end harness (which needs libvterm) to the native build.
cross() {
  local dir=$1 processor=$2 triplet=$3
  shift 3
  cmake -S . -B "$out/$dir" "${common[@]}" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$processor" \
    -DCMAKE_C_COMPILER="$triplet-gcc" -DCMAKE_CXX_COMPILER="$triplet-g++" \
    -DGTEST_SOURCE_DIR=/usr/src/googletest "$@" >/dev/null
  cmake --build "$out/$dir"
}

step() { echo "== $1 (${SECONDS}s)"; }

step "x86-64, software extended type"
cmake -S . -B "$out/soft" "${common[@]}" -DSOFT_EXTENDED=ON >/dev/null
cmake --build "$out/soft"
ctest --test-dir "$out/soft" --output-on-failure -j"$jobs"

step "aarch64 under qemu-user"
cross aarch64 aarch64 aarch64-linux-gnu "-DCMAKE_CROSSCOMPILING_EMULATOR=qemu-aarch64;-L;$aarch64Root"
ctest --test-dir "$out/aarch64" --output-on-failure -j"$jobs" -LE slow
E2E_PROGRAMS="$PWD/$out/aarch64" E2E_LAUNCHER="qemu-aarch64 -L $aarch64Root" \
  ctest --test-dir "$out/soft/tests/e2e" --output-on-failure -j"$e2eJobs"

step "32-bit x86"
cross i386 i686 i686-linux-gnu \
  "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--dynamic-linker=$i386Root/lib/ld-linux.so.2 -Wl,-rpath=$i386Root/lib"
ctest --test-dir "$out/i386" --output-on-failure -j"$jobs" -LE slow
E2E_PROGRAMS="$PWD/$out/i386" ctest --test-dir "$out/soft/tests/e2e" --output-on-failure -j"$e2eJobs"
