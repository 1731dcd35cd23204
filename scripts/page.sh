# build_page BUILD: installs what the page needs (emscripten, npm) and builds
# it in BUILD/page/: both tools for the browser and xterm.js from npm. Also
# sets NODE_PATH, which Debian's emcc needs to find its node modules.
# Sourced by run.sh (run.sh web) and lane-web.sh, after deps.sh.
build_page() {
  local build=$1
  need_packages cmake ninja-build emscripten nodejs
  # Some builds of nodejs bring their own npm, which Debian's would clash with.
  command -v npm >/dev/null || need_packages npm
  export NODE_PATH=/usr/share/nodejs
  (cd page && npm ci --no-audit --no-fund --loglevel=error)
  emcmake cmake -S . -B "$build" -G Ninja -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build"
}
