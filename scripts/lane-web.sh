#!/usr/bin/env bash
# Lane: the page. Builds it with Debian's emscripten (build-web/page/), the
# unit tests with emscripten run under node as CTest's emulator
# (build-web-tests/; the slow scans left out, as in the other emulated
# lanes), the native tools that the page's digits are held against
# (build-web-native/), then the page's tests in Debian's headless Chromium
# through puppeteer-core, and the figures: the fast search under node per
# call, a 1 MB and a 50 MB listing's report on the page (time against the
# native tool's, the longest task on the page's thread, the memory), the
# page's size gzipped.
# Installs what it needs (apt-get, npm ci).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/deps.sh
. scripts/page.sh
need_packages cmake ninja-build g++ chromium googletest gzip

step() { echo "== lane-web: $1 (${SECONDS}s)"; }

step "the page"
build_page build-web >/dev/null

step "unit tests under node"
node=(node --no-experimental-fetch)
emcmake cmake -S . -B build-web-tests -G Ninja -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=Release \
  -DGTEST_SOURCE_DIR=/usr/src/googletest -Dgtest_disable_pthreads=ON \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$(IFS=';'; echo "${node[*]}")" >/dev/null
cmake --build build-web-tests >/dev/null
ctest --test-dir build-web-tests --output-on-failure -j"$(nproc)" -LE slow

step "native tools"
cmake -S . -B build-web-native -G Ninja -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web-native --target ratix blockmap >/dev/null

step "the page in Chromium"
(cd page/tests && npm ci --no-audit --no-fund --silent)
PAGE_DIR=$root/build-web/page NATIVE_BIN=$root/build-web-native/bin \
  node --test --test-concurrency=1 page/tests/*.test.mjs

step "figures"
"${node[@]}" build-web-tests/bench/approximate_node_bench.js
PAGE_DIR=$root/build-web/page NATIVE_BIN=$root/build-web-native/bin node page/bench/report_bench.mjs 5
PAGE_DIR=$root/build-web/page NATIVE_BIN=$root/build-web-native/bin node page/bench/report_bench.mjs 3 50
total=0
for file in build-web/page/*; do
  total=$((total + $(gzip -9 -c "$file" | wc -c)))
done
echo "the page: $(du -cb build-web/page/* | tail -1 | cut -f1) bytes, $total bytes gzipped (each file gzip -9)"
echo "the single file: $(stat -c %s build-web/drivetools.html) bytes, $(gzip -9 -c build-web/drivetools.html | wc -c) bytes gzipped"
step "done"
