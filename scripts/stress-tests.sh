#!/usr/bin/env bash
# Runs the README's test suite (scripts/test.sh) and the page's lane
# (scripts/lane-web.sh) N times while stress-ng keeps every core this
# process may use busy, and stops at the first failure with what the
# failing tests printed. A test that reads a state before it has waited for
# it fails here sooner or later. Not part of CI: it takes long.
# Usage: scripts/stress-tests.sh [--suite-only | --page-only] [N]   (N = 10 by default)
#   --suite-only   the test suite alone, without the page's lane
#   --page-only    the page's lane alone, without the test suite
# Under taskset the load and the tests share the cores given:
#   taskset -c 0,1 scripts/stress-tests.sh 20
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

page=1
suite=1
case "${1:-}" in
  --suite-only) page=0; shift ;;
  --page-only) suite=0; shift ;;
esac
runs=${1:-10}
need_packages stress-ng

logs=$(mktemp -d)
load=
stop() {
  [ -z "$load" ] || kill "$load" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$logs"
}
trap stop EXIT

# What a failing run printed, without the lines of the tests that passed.
failed() {
  echo "stress: $1 failed in run $2 of $runs (0: before the load); its output:"
  grep -v -E '^ *(Start +[0-9]+:|[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed )' "$3"
  exit 1
}

# The builds are made once before the load, so that each run is the tests.
echo "== stress: building, and a run without load"
if ((suite)); then
  bash scripts/test.sh >"$logs/suite.log" 2>&1 || failed "the test suite" 0 "$logs/suite.log"
fi
if ((page)); then
  bash scripts/lane-web.sh >"$logs/page.log" 2>&1 || failed "the page's lane" 0 "$logs/page.log"
fi
cores=$(nproc)  # those this process may run on (taskset)
stress-ng --cpu "$cores" --timeout 0 --quiet &
load=$!
echo "== stress: stress-ng on $cores cores"

began=$SECONDS
for ((run = 1; run <= runs; run++)); do
  line="run $run of $runs:"
  if ((suite)); then
    t=$SECONDS
    bash scripts/test.sh >"$logs/suite.log" 2>&1 || failed "the test suite" "$run" "$logs/suite.log"
    line+=" suite $((SECONDS - t)) s"
  fi
  if ((page)); then
    t=$SECONDS
    bash scripts/lane-web.sh >"$logs/page.log" 2>&1 || failed "the page's lane" "$run" "$logs/page.log"
    line+=" page $((SECONDS - t)) s"
  fi
  echo "$line"
done
echo "stress: $runs runs passed on $cores cores under load in $((SECONDS - began)) s"
