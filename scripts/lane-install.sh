#!/usr/bin/env bash
# Lane: from the run command's build to an installed tool. Builds the tools
# the way scripts/run.sh does with the test packages out of sight, installs
# them into a scratch tree, builds the Debian package and installs it into a
# scratch root, and renders both manual pages with warnings on.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/deps.sh
need_packages cmake ninja-build g++ dpkg-dev file man-db groff-base

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "lane-install: $*" >&2; exit 1; }
quietly() {  # quietly COMMAND...: its output only when it fails
  "$@" >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "failed: $*"; }
}
version=$(sed -n 's/^project(drivetools VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no project version in CMakeLists.txt"

echo "lane-install: the run command, test packages hidden" >&2
# pkg-config finds nothing, so libvterm is as absent as GTest and benchmark.
out=$(PKG_CONFIG_PATH="$work/none" PKG_CONFIG_LIBDIR="$work/none" scripts/run.sh ratix --version </dev/null)
[ "$out" = "ratix $version" ] || fail "scripts/run.sh ratix --version said: $out"
out=$(scripts/run.sh blockmap --version </dev/null)
[ "$out" = "blockmap $version" ] || fail "scripts/run.sh blockmap --version said: $out"
build=$root/build-run
grep -q '^BUILD_TESTING:BOOL=OFF$' "$build/CMakeCache.txt" || fail "build-run/ was configured with testing on"

expect_files() {  # expect_files DIR: the tools and their pages under DIR/usr
  local f
  for f in bin/ratix bin/blockmap; do [ -x "$1/usr/$f" ] || fail "no executable $1/usr/$f"; done
  for f in share/man/man1/ratix.1 share/man/man1/blockmap.1; do [ -s "$1/usr/$f" ] || fail "no $1/usr/$f"; done
  "$1/usr/bin/ratix" --version | grep -qx "ratix $version" || fail "$1/usr/bin/ratix --version"
  "$1/usr/bin/blockmap" --version | grep -qx "blockmap $version" || fail "$1/usr/bin/blockmap --version"
}

echo "lane-install: cmake --install" >&2
quietly env DESTDIR="$work/dest" cmake --install "$build" --prefix /usr
expect_files "$work/dest"
extra=$(cd "$work/dest/usr" && find . -type f ! -path ./bin/ratix ! -path ./bin/blockmap \
  ! -path ./share/man/man1/ratix.1 ! -path ./share/man/man1/blockmap.1)
[ -z "$extra" ] || fail "installed more than the tools and their pages: $extra"

echo "lane-install: cpack -G DEB" >&2
(cd "$work" && quietly cpack --config "$build/CPackConfig.cmake" -G DEB)
deb=$(ls "$work"/drivetools_"$version"_*.deb) || fail "no package drivetools_${version}_*.deb"
listing=$(dpkg-deb -c "$deb")
for f in ./usr/bin/ratix ./usr/bin/blockmap ./usr/share/man/man1/ratix.1 ./usr/share/man/man1/blockmap.1; do
  grep -q " $f\$" <<<"$listing" || fail "the package lacks $f"
done
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libc6' <<<"$depends" || fail "the package depends on no C library: $depends"

# A scratch root with an empty package database; its dependencies are the
# host's, so they are not checked there.
scratch=$work/scratch
mkdir -p "$scratch/var/lib/dpkg/info" "$scratch/var/lib/dpkg/updates"
touch "$scratch/var/lib/dpkg/status"
quietly dpkg --root="$scratch" --force-depends -i "$deb"
dpkg --root="$scratch" -s drivetools | grep -q '^Status: install ok installed$' || fail "dpkg -i did not install it"
expect_files "$scratch"

echo "lane-install: manual pages" >&2
for page in "$scratch"/usr/share/man/man1/*.1; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q '^EXIT STATUS' || fail "$(basename "$page") renders no EXIT STATUS"
done
echo "lane-install: passed" >&2
