#!/usr/bin/env bash
# How fast blockmap gets its report out, against the tools that set the pace:
#   - the report of 100,000 blocks of two lines each in an 80 x 25 tmux pane,
#     from the start of blockmap until the pane shows the finished report,
#     against cat of that report file into the same kind of pane;
#   - 50 MB listings without a terminal, against wc -l on the same file: the
#     listing of drive program lines and comments, one of lines 30 to 45
#     bytes long and one of lengths 1 to 100 spread evenly, each with
#     100,000 blocks (a 6 MB report) and with 63 (where the scan sets the
#     pace);
#   - the instructions of each of those runs, counted by callgrind;
#   - peak memory for 5 MB and 50 MB listings (it should not grow).
# Each time is the best of several runs (RUNS, default 9), taken in turns.
# With BASELINE set to the build folder of another version (BASELINE_LABEL
# says which, where its source is no checkout of its own), the reports and
# the screen's lines of both are compared byte for byte first, on every
# listing and on examples/, and the baseline runs in the same turns and is
# counted beside it. The listings are made in a scratch folder that is
# removed at the end. The figures go to docs/performance.md, which this
# script writes whole (FIGURES names another file), and the tables to the
# terminal.
#
#   [BASELINE=folder] [RUNS=n] [FIGURES=file] bench/output_speed.sh [build folder]   (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
blockmap=$build/bin/blockmap
runs=${RUNS:-9}
figures=${FIGURES:-$root/docs/performance.md}
[ -x "$blockmap" ] || { echo "no $blockmap: build first" >&2; exit 2; }
baseline=
if [ -n "${BASELINE:-}" ]; then
  baseline=$(cd "$BASELINE" && pwd)/bin/blockmap
  [ -x "$baseline" ] || { echo "no $baseline: build the baseline first" >&2; exit 2; }
fi

. "$root/scripts/deps.sh"
need_packages tmux time valgrind

scratch=$(mktemp -d "${TMPDIR:-/tmp}/output_speed.XXXXXX")
socket=output_speed.$$
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# --- Listings ------------------------------------------------------------------

# listing FILE BLOCKS BYTES [MIX]: BLOCKS blocks of about BYTES/BLOCKS bytes
# each (at least a header and one line), CR LF line ends, block numbers
# counting up from 1 and wrapping at 64, so that a long listing repeats
# them. The MIX of lines:
#   (none)   drive program lines and comments, 20 characters on average;
#   program  the same without the comment lines;
#   drive    drive program lines of 30 to 45 characters, each length as often;
#   spread   program lines of 1 to 100 characters, each length as often.
listing() {
  awk -v blocks="$2" -v bytes="$3" -v mix="${4:-}" 'BEGIN {
    ORS = "\r\n"
    n = split("b3 Satz drei|U8|f29 Faktor 1000 ; Getriebe|i k|; Kommentar zur Achse 2|" \
              "x125 y-40 F2000 ; Anfahrt Referenzpunkt|M30 ; Programmende|G01 X0 Y0 F500|" \
              "; ---------------------------------|p7 Rampe 250 ms|e12 ; Eingang 12 abfragen|w500 Warten auf Freigabe", \
              line, "|")
    words = "G01 X125.000 Y-40.500 F2000 Anfahrt des Referenzpunkts der Achse 2 mit Rampe 250 ms und Warten auf die Freigabe"
    per = bytes / blocks; k = 0
    for (b = 1; b <= blocks; ++b) {
      header = sprintf(":%02d Block %d", b % 64, b); print header; size = length(header) + 2
      do {
        if (mix == "drive") {
          l = substr(sprintf("N%d G01 X%d.%03d Y%d.%03d F%d ; Bahn %d", k, k % 997, k % 1000, k % 499, k % 7, 500 + k % 5000, k), 1, 30 + k % 16)
          ++k
        } else if (mix == "spread") {
          l = substr(sprintf("%c%d %s", 65 + k % 26, k % 1000, words), 1, 1 + (k * 37) % 100)
          ++k
        } else {
          do l = line[k++ % n + 1]; while (mix == "program" && l ~ /^;/)
        }
        print l; size += length(l) + 2
      } while (size < per)
    }
  }' > "$1"
}

mb=$((1024 * 1024))
listing "$scratch/blocks2.txt" 100000 1 program
listing "$scratch/blocks50.txt" 100000 $((50 * mb))
listing "$scratch/blocks5.txt" 10000 $((5 * mb))
listing "$scratch/few50.txt" 63 $((50 * mb))
listing "$scratch/few5.txt" 63 $((5 * mb))
for mix in drive spread; do
  listing "$scratch/${mix}50.txt" 100000 $((50 * mb)) $mix
  listing "$scratch/${mix}few50.txt" 63 $((50 * mb)) $mix
done

# --- Timing ----------------------------------------------------------------------

seconds_since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f", b - a }'; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (b < a ? b : a) }'; }

# seconds COMMAND...: its wall time.
seconds() {
  local start=$EPOCHREALTIME
  "$@"
  seconds_since "$start"
}

# race A B ARG: the shortest wall times of RUNS runs each of A ARG, B ARG
# and, with a baseline, A ARG with the baseline's blockmap, taken in turns so
# that all meet the same load; after one of each to warm up. The baseline's
# is - without one.
race() {
  "$1" "$3" || true
  "$2" "$3" || true
  [ -z "$baseline" ] || blockmap=$baseline "$1" "$3" || true
  local a=1e9 b=1e9 c=1e9 i
  for ((i = 0; i < runs; ++i)); do
    a=$(smaller "$a" "$(seconds "$1" "$3")")
    b=$(smaller "$b" "$(seconds "$2" "$3")")
    [ -z "$baseline" ] || c=$(smaller "$c" "$(blockmap=$baseline seconds "$1" "$3")")
  done
  [ -n "$baseline" ] || c=-
  echo "$a $b $c"
}

# Without a terminal, as from a script: the names as arguments, the screen's
# lines to standard output.
headless() { "$blockmap" "$1" "$scratch/report.blk" >/dev/null; }
count_lines() { wc -l <"$1" >/dev/null; }

# The pane runs this: the command, then a cursor position query, whose answer
# comes only once tmux has taken in everything written before it, so the time
# ends when the pane shows the whole output.
cat >"$scratch/pane.sh" <<'EOF'
result=$1; shift
tmux -L "$SOCKET" wait-for keys-typed
sleep 0.2
start=$EPOCHREALTIME
"$@"
code=$?
stty raw -echo
printf '\033[6n'
IFS= read -r -d R _
end=$EPOCHREALTIME
tmux -L "$SOCKET" capture-pane -p -t "$TMUX_PANE" >"$result.screen"
echo "$code $start $end" >"$result.part" && mv "$result.part" "$result"
EOF

# in_pane KEYS COMMAND...: COMMAND in a fresh 80 x 25 pane with KEYS typed
# ahead (a line each); prints the time from its start until the pane shows
# all it wrote, which must end with the report's last lines.
in_pane() {
  local keys=$1 result=$scratch/pane.result
  shift
  rm -f "$result" "$result.screen"
  tmux -L "$socket" -f /dev/null new-session -d -s pane -x 80 -y 25 -c "$scratch" \
    -e SOCKET="$socket" bash "$scratch/pane.sh" "$result" "$@"
  local line
  while IFS= read -r line; do
    tmux -L "$socket" send-keys -t pane -l "$line"
    tmux -L "$socket" send-keys -t pane Enter
  done <<<"$keys"
  tmux -L "$socket" wait-for -S keys-typed
  local waited=0
  until [ -e "$result" ]; do
    sleep 0.02
    if ((++waited > 6000)); then
      echo "the pane never finished: $*" >&2
      tmux -L "$socket" capture-pane -p -t pane >&2 || true
      exit 1
    fi
  done
  tmux -L "$socket" kill-session -t pane 2>/dev/null || true
  local code start end
  read -r code start end <"$result"
  [ "$code" = 0 ] || { echo "exit code $code: $*" >&2; exit 1; }
  grep -q "Gesamtes Programm" "$result.screen" || { echo "no report in the pane: $*" >&2; cat "$result.screen" >&2; exit 1; }
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }'
}

# The two in the pane in turns, and the baseline's blockmap with them:
# blockmap's report of LISTING, with the key typed ahead after the two names
# to end its wait as soon as the report stands, and cat of the report file
# it wrote.
race_in_pane() {
  local listing=$1 report=${1%.txt}.blk a=1e9 b=1e9 c=1e9 i
  for ((i = 0; i < runs; ++i)); do
    a=$(smaller "$a" "$(in_pane "$listing"$'\n'"$report"$'\nq' "$blockmap")")
    b=$(smaller "$b" "$(in_pane "" cat "$report")")
    [ -z "$baseline" ] || c=$(smaller "$c" "$(in_pane "$listing"$'\n'"$report"$'\nq' "$baseline")")
  done
  [ -n "$baseline" ] || c=-
  echo "$a $b $c"
}

# --- The same reports as the baseline's -------------------------------------------

if [ -n "$baseline" ]; then
  for listing in "$scratch"/*.txt "$root"/examples/*.txt; do
    "$blockmap" "$listing" "$scratch/new.blk" >"$scratch/new.out" || true
    "$baseline" "$listing" "$scratch/old.blk" >"$scratch/old.out" || true
    if ! cmp -s "$scratch/new.blk" "$scratch/old.blk" || ! cmp -s "$scratch/new.out" "$scratch/old.out"; then
      echo "the report of $(basename "$listing") differs from the baseline's" >&2
      exit 1
    fi
  done
  echo "reports and screen lines as the baseline's on every listing and example"
fi

# --- Runs ------------------------------------------------------------------------

read -r pane_blockmap pane_cat pane_baseline < <(race_in_pane blocks2.txt)
headless_listings=(blocks50 few50 drive50 drivefew50 spread50 spreadfew50)
headless_runs=()
for listing in "${headless_listings[@]}"; do
  read -r t base old < <(race headless count_lines "$scratch/$listing.txt")
  headless_runs+=("$listing $t $base $old")
done

# instructions PROGRAM LISTING: what callgrind counts of one run without a
# terminal. Callgrind hides AVX-512 from the program, so the AVX2 way runs.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" "$2" "$scratch/report.blk" 2>&1 >/dev/null |
    sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
}
counted=()
for listing in "${headless_listings[@]}"; do
  new=$(instructions "$blockmap" "$scratch/$listing.txt")
  old=-
  [ -z "$baseline" ] || old=$(instructions "$baseline" "$scratch/$listing.txt")
  counted+=("$listing $new $old")
done

peak() {
  /usr/bin/time -f %M -o "$scratch/peak" "$blockmap" "$1" "$scratch/report.blk" >/dev/null
  cat "$scratch/peak"
}
peaks=("$(peak "$scratch/blocks5.txt")" "$(peak "$scratch/blocks50.txt")" "$(peak "$scratch/few5.txt")"
  "$(peak "$scratch/few50.txt")")

# --- The figures -------------------------------------------------------------------

describe() {  # listing: what it holds, for the tables
  local lines blocks
  case $1 in
    blocks* | few*) lines="listing lines (20 bytes on average)" ;;
    drive*) lines="lines of 30-45 bytes" ;;
    spread*) lines="lines of 1-100 bytes" ;;
  esac
  case $1 in
    *few*) blocks=63 ;;
    *) blocks=100,000 ;;
  esac
  echo "50 MB of $lines, $blocks blocks"
}
goal_of() { case $1 in *few*) echo 1.5 ;; *) echo 3 ;; esac; }

# row LABEL TIME BASE BASELINE_TIME GOAL: a row of the table of times.
row() {
  awk -v label="$1" -v t="$2" -v base="$3" -v old="$4" -v goal="$5" 'BEGIN {
    ratio = t / base
    before = old == "-" ? "-" : sprintf("%.2f", old / base)
    printf "| %s | %.3f s | %.3f s | %.2f%s | %s | %s |\n", label, t, base, ratio, ratio <= goal ? "" : " (missed)", before, goal
  }'
}
millions() { awk -v n="$1" 'BEGIN { if (n == "-") print "-"; else printf "%.1f", n / 1e6 }'; }
change() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    if (b == "-" || b == 0) { print "-"; exit }
    p = 100 * (a - b) / b
    if (p > -0.05 && p < 0.05) print "0.0 %"; else printf "%+.1f %%\n", p
  }'
}

# The commit a build folder was made from, and whether its tree had changes;
# a source that is no checkout of its own (an exported tree) is unknown.
source_of() {
  local source commit
  source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$1/CMakeCache.txt" 2>/dev/null)
  if [ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" != "$source" ]; then
    echo "an unknown commit"
    return
  fi
  commit=$(git -C "$source" rev-parse --short HEAD)
  git -C "$source" diff --quiet HEAD 2>/dev/null || commit="$commit with changes"
  echo "commit $commit"
}
build_type() { sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$1/CMakeCache.txt" 2>/dev/null; }

{
  echo "# Speed"
  echo
  echo "Written by \`bench/output_speed.sh\`, which makes its listings in a scratch"
  echo "folder and runs blockmap on them; run it again rather than edit this file:"
  echo
  echo '```sh'
  echo '[BASELINE=<build folder of another version>] [RUNS=9] bench/output_speed.sh [build folder]'
  echo '```'
  echo
  printf 'Measured on %s: blockmap of %s, a %s build,\n' \
    "$(date -u '+%Y-%m-%d %H:%M UTC')" "$(source_of "$build")" "$(build_type "$build")"
  printf 'on %s with %s processors and a load average of %s at the end' \
    "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)" "$(nproc)" "$(cut -d ' ' -f 1 /proc/loadavg)"
  if [ -n "$baseline" ]; then
    printf ';\nthe baseline %s, a %s build.\n' "${BASELINE_LABEL:-$(source_of "$BASELINE")}" "$(build_type "$BASELINE")"
    echo "Both gave the same reports and screen lines on every listing and example."
  else
    echo "; no baseline."
  fi
  echo
  echo "## Time"
  echo
  echo "Each time is the best of $runs runs taken in turns with the tool it is held"
  echo "against (and with the baseline's blockmap); the ratio is blockmap's time over"
  echo "that tool's, the baseline's ratio its time over the same."
  echo
  echo "| Run | blockmap | against | Ratio | Baseline | Goal |"
  echo "|---|---|---|---|---|---|"
  row "100,000 blocks of two lines in an 80 x 25 tmux pane, against \`cat\` of its report" \
    "$pane_blockmap" "$pane_cat" "$pane_baseline" 1.5
  for run in "${headless_runs[@]}"; do
    read -r listing t base old <<<"$run"
    row "$(describe "$listing"), no terminal, against \`wc -l\`" "$t" "$base" "$old" "$(goal_of "$listing")"
  done
  echo
  echo "The ratios swing with the machine's load, most of all through \`wc -l\`"
  echo "(on a machine shared with other work the ratio of one run of this script and"
  echo "the next can differ by up to a half); the work does not, and the"
  echo "instructions below are what to compare between versions. The ratios also"
  echo "depend on how the page cache holds the listing: the script's listings, just"
  echo "written by awk, are slower to read than listings that have stood in the"
  echo "cache for an hour, and on those \`wc -l\` gains most. Of a 100,000-block run,"
  echo "a part is the system's own work on the 6 MB report file: emptying the last"
  echo "run's report, taking the new one into the page cache, and starting its"
  echo "write-back on closing it, as ext4 does for a file emptied and written anew."
  echo
  echo "## Instructions"
  echo
  echo "Counted by valgrind's callgrind (which hides AVX-512, so that the AVX2 way"
  echo "runs), in millions, one run of each listing without a terminal:"
  echo
  echo "| Listing | blockmap | Baseline | Change |"
  echo "|---|---|---|---|"
  for run in "${counted[@]}"; do
    read -r listing new old <<<"$run"
    echo "| $(describe "$listing") | $(millions "$new") | $(millions "$old") | $(change "$new" "$old") |"
  done
  echo
  echo "## Memory"
  echo
  echo "Peak memory (resident, in KB) as the listing grows from 5 MB to 50 MB: it"
  echo "should not grow."
  echo
  echo "| Listing | 5 MB | 50 MB |"
  echo "|---|---|---|"
  echo "| 10,000 and 100,000 blocks | ${peaks[0]} | ${peaks[1]} |"
  echo "| 63 blocks | ${peaks[2]} | ${peaks[3]} |"
  echo
  echo "## Elsewhere"
  echo
  echo "\`bench/text_file_bench\` gives the line reader's cost per line and the"
  echo "index's bytes a second by each way the processor runs, \`bench/scan_bench\`"
  echo "the scan's, \`bench/approximate_bench\` ratix's search. The web lane prints"
  echo "the page's figures: the fast ratio search under node, as the page runs it"
  echo "(WebAssembly, the software extended type;"
  echo "\`build-web-tests/bench/approximate_node_bench.js\`), against a goal of 1 ms a"
  echo "call, and blockmap's report of a 1 MB and of a 50 MB listing on the page in"
  echo "headless Chromium (\`node page/bench/report_bench.mjs [runs] [megabytes]\`),"
  echo "from the Enter key's event at the report prompt until the first frame drawn"
  echo "with its totals (and as the test driver sees it, its own delays counted"
  echo "in), against the native tool's time on the same listing,"
  echo "with the longest task on the page's"
  echo "thread meanwhile (a goal of 200 ms) and the most memory the browser's"
  echo "renderers held; what they were when last looked at is in \`lanes.md\` (The"
  echo "page)."
} >"$scratch/figures.md"
mv "$scratch/figures.md" "$figures" 2>/dev/null || cp "$scratch/figures.md" "$figures"

# In short, as the table shows it.
sed -n '/^| Run /,/^$/p;/^| Listing | blockmap/,/^$/p' "$figures"
echo "written: $figures"
