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
#   - peak memory for 5 MB and 50 MB listings (it should not grow).
# Each time is the best of several runs (RUNS, default 9), taken in turns.
# With BASELINE set to the build folder of another version, the reports and
# the screen's lines of both are compared byte for byte first, on every
# listing and on examples/. The listings are made in a scratch folder that
# is removed at the end.
#
#   [BASELINE=folder] bench/output_speed.sh [build folder]   (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
blockmap=$build/bin/blockmap
runs=${RUNS:-9}
[ -x "$blockmap" ] || { echo "no $blockmap: build first" >&2; exit 2; }

. "$root/scripts/deps.sh"
need_packages tmux time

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

# race A B ARG: the shortest wall times of RUNS runs each of A ARG and B ARG,
# taken in turns so that both meet the same load; after one of each to warm up.
race() {
  "$1" "$3" || true
  "$2" "$3" || true
  local a=1e9 b=1e9 i
  for ((i = 0; i < runs; ++i)); do
    a=$(smaller "$a" "$(seconds "$1" "$3")")
    b=$(smaller "$b" "$(seconds "$2" "$3")")
  done
  echo "$a $b"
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

# The two in the pane in turns: blockmap's report of LISTING, with the key
# typed ahead after the two names to end its wait as soon as the report
# stands, and cat of the report file it wrote.
race_in_pane() {
  local listing=$1 report=${1%.txt}.blk a=1e9 b=1e9 i
  for ((i = 0; i < runs; ++i)); do
    a=$(smaller "$a" "$(in_pane "$listing"$'\n'"$report"$'\nq' "$blockmap")")
    b=$(smaller "$b" "$(in_pane "" cat "$report")")
  done
  echo "$a $b"
}

# --- The same reports as the baseline's -------------------------------------------

if [ -n "${BASELINE:-}" ]; then
  baseline=$(cd "$BASELINE" && pwd)/bin/blockmap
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

read -r pane_blockmap pane_cat < <(race_in_pane blocks2.txt)
headless_runs=()
for listing in blocks50 few50 drive50 drivefew50 spread50 spreadfew50; do
  read -r t base < <(race headless count_lines "$scratch/$listing.txt")
  headless_runs+=("$listing $t $base")
done

peak() {
  /usr/bin/time -f %M -o "$scratch/peak" "$blockmap" "$1" "$scratch/report.blk" >/dev/null
  cat "$scratch/peak"
}

report() {  # label time base goal
  awk -v label="$1" -v t="$2" -v base="$3" -v goal="$4" 'BEGIN {
    ratio = t / base
    printf "%-62s %8.3f s %8.3f s %6.2fx  (goal %sx%s)\n", label, t, base, ratio, goal, ratio <= goal ? "" : ", missed"
  }'
}

echo "best of $runs runs                                                  blockmap    against   ratio"
report "tmux 80x25, 100,000 blocks (cat of report)" "$pane_blockmap" "$pane_cat" 1.5
for run in "${headless_runs[@]}"; do
  read -r listing t base <<<"$run"
  case $listing in
    blocks* | few*) lines="listing lines" ;;
    drive*) lines="lines of 30-45 bytes" ;;
    spread*) lines="lines of 1-100 bytes" ;;
  esac
  case $listing in
    *few*) blocks=63 goal=1.5 ;;
    *) blocks=100,000 goal=3 ;;
  esac
  report "no terminal, 50 MB, $lines, $blocks blocks (wc -l)" "$t" "$base" "$goal"
done
printf 'peak memory, 5 MB -> 50 MB: 100,000 blocks %s -> %s KB, 63 blocks %s -> %s KB\n' \
  "$(peak "$scratch/blocks5.txt")" "$(peak "$scratch/blocks50.txt")" \
  "$(peak "$scratch/few5.txt")" "$(peak "$scratch/few50.txt")"
