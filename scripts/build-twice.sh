# build_twice WORK COMMAND: the last commit cloned into WORK/one and
# WORK/second-tree, two folders of different names whose files' times lie
# fifteen years apart (both past: ninja takes a file of the future as ever
# changed), and COMMAND (bash) run in each, without
# SOURCE_DATE_EPOCH and in another zone of the clock: whatever it makes
# there must come out the same in both. Sourced by lane-install.sh and
# lane-windows.sh, which compare what it made.
build_twice() {
  local work=$1 command=$2 commit tree stamp zone
  commit=$(git rev-parse HEAD)
  rm -rf "$work"
  for tree in one second-tree; do
    git clone -q --no-checkout . "$work/$tree"
    git -C "$work/$tree" -c advice.detachedHead=false checkout -q "$commit"
    case $tree in one) stamp=200001010000 zone=UTC0 ;; *) stamp=201501010000 zone=EST5 ;; esac
    find "$work/$tree" -path "$work/$tree/.git" -prune -o -exec touch -h -t "$stamp" {} +
    (cd "$work/$tree" && env -u SOURCE_DATE_EPOCH TZ=$zone bash -euo pipefail -c "$command") ||
      { echo "build_twice: failed in $work/$tree: $command" >&2; return 1; }
  done
}
