#!/usr/bin/env bash
# Lane: from the run command's build to an installed tool. Builds the tools
# the way scripts/run.sh does with the test packages out of sight, installs
# them into a scratch tree, builds the Debian package, checks it with lintian
# and hardening-check and installs it into a scratch root, renders the
# four manual pages (English and German) with warnings on, through man and
# mandoc, sees run.sh web stop with npm's own words when npm ci fails, and
# builds the package twice more from the last commit, as the
# README's Installing does, in two folders at two times: the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/deps.sh
. scripts/build-twice.sh
need_packages cmake ninja-build g++ dpkg-dev file man-db groff-base
# lintian's and hardening-check's own (devscripts), without what they only recommend.
need_packages --no-recommends lintian devscripts mandoc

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

pages="share/man/man1/ratix.1.gz share/man/man1/blockmap.1.gz share/man/de/man1/ratix.1.gz share/man/de/man1/blockmap.1.gz"
docs="share/doc/drivetools/README.md.gz share/doc/drivetools/changelog.gz share/doc/drivetools/changelog.Debian.gz
  share/doc/drivetools/copyright share/doc/drivetools/examples/hubtisch.txt share/doc/drivetools/examples/hubtisch.blk"
expect_files() {  # expect_files DIR: the tools, their pages and their documents under DIR/usr, and nothing else
  local f
  for f in bin/ratix bin/blockmap; do [ -x "$1/usr/$f" ] || fail "no executable $1/usr/$f"; done
  for f in $pages $docs; do [ -s "$1/usr/$f" ] || fail "no $1/usr/$f"; done
  cmp -s "$1/usr/share/doc/drivetools/examples/hubtisch.blk" examples/hubtisch.blk || fail "the sample report differs"
  "$1/usr/bin/ratix" --version | grep -qx "ratix $version" || fail "$1/usr/bin/ratix --version"
  "$1/usr/bin/blockmap" --version | grep -qx "blockmap $version" || fail "$1/usr/bin/blockmap --version"
  local extra
  extra=$(cd "$1/usr" && find . -type f | sed 's,^\./,,' | grep -vxF -e bin/ratix -e bin/blockmap \
    $(for f in $pages $docs; do printf -- '-e %s ' "$f"; done)) || true
  [ -z "$extra" ] || fail "installed more than the tools, their pages and documents: $extra"
}

echo "lane-install: the run command's failure in the failing tool's words" >&2
# run.sh web with an npm whose ci fails: npm's own lines, the step named,
# and nothing after it (not CMake's word that xterm.js is missing).
mkdir -p "$work/failing"
printf '#!/bin/sh\necho "npm error code EMADEUP" >&2\necho "npm error the lane made this npm fail" >&2\nexit 1\n' >"$work/failing/npm"
chmod +x "$work/failing/npm"
status=0
PATH=$work/failing:$PATH scripts/run.sh web 8099 </dev/null >"$work/web.out" 2>"$work/web.err" || status=$?
[ "$status" = 1 ] || { cat "$work/web.out" "$work/web.err" >&2; fail "run.sh web with a failing npm ci ended with $status, not 1"; }
for said in "npm error the lane made this npm fail" "run.sh: failed (exit code 1): ( cd page && npm ci " "run.sh: the page's build failed"; do
  grep -qF "$said" "$work/web.err" || { cat "$work/web.err" >&2; fail "run.sh web with a failing npm ci did not say: $said"; }
done
if grep -q 'xterm.js not found\|emcmake' "$work/web.err"; then cat "$work/web.err" >&2; fail "run.sh web went on after npm ci failed"; fi

echo "lane-install: cmake --install" >&2
# The run command builds the tools alone; the pages and documents are
# compressed by the whole build.
quietly cmake --build "$build"
quietly env DESTDIR="$work/dest" cmake --install "$build" --prefix /usr
expect_files "$work/dest"

echo "lane-install: cpack -G DEB" >&2
(cd "$work" && quietly cpack --config "$build/CPackConfig.cmake" -G DEB)
deb=$(ls "$work"/drivetools_"$version"-1_*.deb) || fail "no package drivetools_${version}-1_*.deb"
listing=$(dpkg-deb -c "$deb")
for f in bin/ratix bin/blockmap $pages $docs; do
  grep -q " ./usr/$f\$" <<<"$listing" || fail "the package lacks /usr/$f"
done
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libc6' <<<"$depends" || fail "the package depends on no C library: $depends"

echo "lane-install: lintian, hardening-check" >&2
# Errors and warnings fail; the informational tags are shown all the same.
lintian_status=0
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$work/lintian" >&2 || true
[ "$lintian_status" = 0 ] || fail "lintian found errors or warnings"
dpkg-deb -x "$deb" "$work/unpacked"
# Every hardening feature but control-flow protection, which needs a C
# library built for it (Debian 12's is not; the flag is given all the same).
hardening-check --nocfprotection "$work/unpacked/usr/bin/ratix" "$work/unpacked/usr/bin/blockmap" >"$work/log" 2>&1 ||
  { cat "$work/log" >&2; fail "hardening-check"; }

# A scratch root with an empty package database; its dependencies are the
# host's, so they are not checked there.
scratch=$work/scratch
mkdir -p "$scratch/var/lib/dpkg/info" "$scratch/var/lib/dpkg/updates"
touch "$scratch/var/lib/dpkg/status"
quietly dpkg --root="$scratch" --force-depends -i "$deb"
dpkg --root="$scratch" -s drivetools | grep -q '^Status: install ok installed$' || fail "dpkg -i did not install it"
expect_files "$scratch"

echo "lane-install: manual pages" >&2
for page in $pages; do
  file=$scratch/usr/$page
  case $page in share/man/de/*) heading=EXIT-STATUS ;; *) heading='EXIT STATUS' ;; esac
  warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
  warnings=$(mandoc -T lint -W warning "$file" 2>&1) || fail "$page: mandoc: $warnings"
  [ -z "$warnings" ] || fail "$page: mandoc: $warnings"
  MANWIDTH=80 man -l "$file" 2>/dev/null | grep -q "^$heading" || fail "$page renders no $heading"
done
# man -L de finds the German page, and the English one without (MANPATH,
# not -M, which leaves the language folders out).
for tool in ratix blockmap; do
  [ "$(MANPATH=$scratch/usr/share/man man -L de -w "$tool")" = "$scratch/usr/share/man/de/man1/$tool.1.gz" ] ||
    fail "man -L de $tool does not find the German page"
  [ "$(MANPATH=$scratch/usr/share/man man -L C -w "$tool")" = "$scratch/usr/share/man/man1/$tool.1.gz" ] ||
    fail "man $tool does not find the English page"
done
echo "lane-install: the same package from the same commit" >&2
# The README's Installing, from the last commit, twice (build-twice.sh).
build_twice "$work/twice" 'cmake -S . -B build-pkg -G Ninja -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-pkg >/dev/null
  cd build-pkg && cpack -G DEB >/dev/null'
commit=$(git rev-parse HEAD)
for tree in one second-tree; do
  ls "$work/twice/$tree"/build-pkg/drivetools_"$version"-1_*.deb >/dev/null || fail "$tree: no package"
done
one=$(ls "$work"/twice/one/build-pkg/drivetools_*.deb)
if ! cmp "$one" "$work"/twice/second-tree/build-pkg/drivetools_*.deb >&2; then
  for deb in "$one" "$work"/twice/second-tree/build-pkg/drivetools_*.deb; do ar tv "$deb" >&2; done
  fail "two builds of commit $commit differ"
fi
when=$(git log -1 --format=%ct "$commit")
mtime=$(dpkg-deb --fsys-tarfile "$one" | TZ=UTC tar -tv --full-time --numeric-owner |
  awk '{print $4 "T" $5}' | sort -u)
[ "$(date -u -d "@$when" +%Y-%m-%dT%H:%M:%S)" = "$mtime" ] ||
  fail "the package's files are not of the commit's time $(date -u -d "@$when"): $mtime"

echo "lane-install: passed" >&2
