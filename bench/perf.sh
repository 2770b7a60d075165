#!/usr/bin/env bash
# Builds the release preset and measures the conversion of a generated
# export of about 1.2 million lines against what its files alone cost.
#
#   bench/perf.sh [ROUNDS]
#
# In one temporary directory it times, interleaved and ROUNDS times over
# (7 unless given; the order turns by one each round), the median of each:
#   cp        cp of the input file
#   floor     bench/tools/io_floor: 64 KiB reads, a memchr for every CR, and
#             as many bytes as feldor writes, to FELDOR.HTM in 512-byte writes
#             and to standard output in 16 KiB writes
#   stream    feldor, standard output to /dev/null
#   screen    feldor in an 80x25 tmux pane (a private tmux server), timed
#             inside the pane
#   awk       bench/feldor.awk, the same rules in awk, to /dev/null
#   small     feldor on the same kind of file at 1/10 of the lines
#   baseline  with FELDOR_PERF_BASELINE set, the feldor binary it names
#             (another build, to compare with), standard output to /dev/null
# and prints the ratios of the medians and, for feldor / floor and the
# baseline's ratios, the lowest and highest within one round; the peak
# resident memory of both routes; and the instructions per input byte under
# callgrind (user space, the 1/10 file), with the functions that take most
# of them.
#
# FELDOR_PERF_LINES (1200000) and FELDOR_PERF_SEED (1) choose the file;
# FELDOR_PERF_DIR where the temporary directory goes (about 1 GB is written
# there): by default /dev/shm when it has room, so that the disk's
# write-back of earlier runs does not fall into later timings, or else
# TMPDIR.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/bench/timing.sh"
rounds=${1:-7}
lines=${FELDOR_PERF_LINES:-1200000}
seed=${FELDOR_PERF_SEED:-1}
baseline=${FELDOR_PERF_BASELINE:-}
if [[ -n $baseline ]]; then
  baseline=$(realpath "$baseline")
  [[ -x $baseline ]] || {
    echo "perf.sh: FELDOR_PERF_BASELINE: $baseline is not a program" >&2
    exit 1
  }
fi

# The Debian packages the measurements need, installed when missing.
packages=(g++ cmake ninja-build time valgrind tmux)
"$here/scripts/install-packages" "${packages[@]}"

cd "$here"
cmake --preset release > /dev/null
cmake --build --preset release > /dev/null
feldor=$here/build/release/feldor
# The executable stands where the source tree puts it.
[[ -x $feldor ]] || feldor=$here/build/release/src/feldor

place=${FELDOR_PERF_DIR:-}
if [[ -z $place && -d /dev/shm && -w /dev/shm ]] &&
    (($(df -Pk /dev/shm | awk 'NR == 2 { print $4 }') > 2 * 1024 * 1024)); then
  place=/dev/shm
fi
work=$(mktemp -d "${place:-${TMPDIR:-/tmp}}/feldor-perf.XXXXXX")
tmux_socket=$work/tmux.sock
cleanup() {
  if [[ -S $tmux_socket ]]; then
    env -u TMUX tmux -S "$tmux_socket" kill-server 2> /dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/bin"
for tool in generate_export io_floor; do
  g++ -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror \
    -o "$work/bin/$tool" "$here/bench/tools/$tool.cpp"
done

# Every command runs in its own directory, on a hard link to the input.
"$work/bin/generate_export" "$lines" "$seed" > "$work/large.htm"
"$work/bin/generate_export" $((lines / 10)) "$seed" > "$work/small.htm"
for name in cp floor stream screen awk baseline; do
  mkdir "$work/$name"
  ln "$work/large.htm" "$work/$name/BOOKMARK.HTM"
done
mkdir "$work/small"
ln "$work/small.htm" "$work/small/BOOKMARK.HTM"
input_bytes=$(stat -c %s "$work/large.htm")
input_lines=$(tr -cd '\r' < "$work/large.htm" | wc -c)
small_bytes=$(stat -c %s "$work/small.htm")
small_lines=$(tr -cd '\r' < "$work/small.htm" | wc -c)

fail() {
  echo "perf.sh: $*" >&2
  exit 1
}

# A first run of each route sets the byte counts for the floor program and
# checks that the awk rendition writes the same bytes as feldor.
(cd "$work/stream" && "$feldor" > "$work/console.out") ||
  fail "feldor failed on the generated file"
page_bytes=$(stat -c %s "$work/stream/FELDOR.HTM")
console_bytes=$(stat -c %s "$work/console.out")
(cd "$work/awk" && LC_ALL=C awk -f "$here/bench/feldor.awk" > "$work/awk.out")
cmp -s "$work/stream/FELDOR.HTM" "$work/awk/FELDOR.HTM" ||
  fail "the awk rendition's FELDOR.HTM differs from feldor's"
cmp -s "$work/console.out" "$work/awk.out" ||
  fail "the awk rendition's standard output differs from feldor's"
mkdir "$work/example"
cp "$here/examples/BOOKMARK.HTM" "$work/example/"
(cd "$work/example" && LC_ALL=C awk -f "$here/bench/feldor.awk" > /dev/null)
cmp -s "$work/example/FELDOR.HTM" "$here/examples/FELDOR.expected.HTM" ||
  fail "the awk rendition's FELDOR.HTM differs on the example"
if [[ -n $baseline ]]; then
  (cd "$work/baseline" && "$baseline" > "$work/baseline.out") ||
    fail "the baseline feldor failed on the generated file"
  cmp -s "$work/stream/FELDOR.HTM" "$work/baseline/FELDOR.HTM" ||
    fail "the baseline feldor's FELDOR.HTM differs from feldor's"
  cmp -s "$work/console.out" "$work/baseline.out" ||
    fail "the baseline feldor's standard output differs from feldor's"
  rm "$work/baseline.out"
fi
rm "$work/console.out" "$work/awk.out"

# The screen route: a pane of its own tmux server; each run is started in
# the pane by respawning it with a wrapper that times feldor there and
# leaves the start, the end and the exit status in a file.
cat > "$work/bin/in_pane" << 'EOF'
#!/usr/bin/env bash
cd "$1"
printf '\033[H\033[2J'
start=$EPOCHREALTIME
"$2"
status=$?
end=$EPOCHREALTIME
echo "${start/./} ${end/./} $status" > "$3.part"
mv "$3.part" "$3"
EOF
chmod +x "$work/bin/in_pane"
printf '%s\n' 'set -g status off' 'set -g remain-on-exit on' \
  'set -g history-limit 1000' > "$work/tmux.conf"
tmux_() { env -u TMUX tmux -S "$tmux_socket" "$@"; }
tmux_ -f "$work/tmux.conf" new-session -d -s perf -x 80 -y 25 "sleep 86400"

# One run of PROGRAM (feldor unless given) in the pane; its time into `took`.
screen_run() {
  local program=${1:-$feldor} result=$work/screen.result
  rm -f "$result"
  tmux_ respawn-pane -k -t perf \
    "$work/bin/in_pane $work/screen $program $result"
  local waited=0
  until [[ -f $result ]]; do
    sleep 0.02
    ((++waited < 30000)) || fail "the run in the tmux pane did not finish"
  done
  local start end status
  read -r start end status < "$result"
  ((status == 0)) || fail "feldor in the tmux pane ended with status $status"
  took=$((end - start))
}

run_cp() { (cd "$work/cp" && cp BOOKMARK.HTM FELDOR.HTM); }
run_floor() {
  (cd "$work/floor" &&
    "$work/bin/io_floor" "$page_bytes" "$console_bytes" > /dev/null)
}
run_stream() { (cd "$work/stream" && "$feldor" > /dev/null); }
run_awk() {
  (cd "$work/awk" && LC_ALL=C awk -f "$here/bench/feldor.awk" > /dev/null)
}
run_small() { (cd "$work/small" && "$feldor" > /dev/null); }
run_baseline() { (cd "$work/baseline" && "$baseline" > /dev/null); }

names=(cp floor stream screen awk small)
if [[ -n $baseline ]]; then names+=(baseline); fi
declare -A times
for name in "${names[@]}"; do times[$name]=; done
echo "timing ${#names[@]} commands, $rounds rounds ..." >&2
for ((round = 0; round < rounds; round++)); do
  for ((i = 0; i < ${#names[@]}; i++)); do
    name=${names[(i + round) % ${#names[@]}]}
    if [[ $name == screen ]]; then
      screen_run
    else
      timed "run_$name"
    fi
    times[$name]+="$took "
  done
done
cmp -s "$work/stream/FELDOR.HTM" "$work/screen/FELDOR.HTM" ||
  fail "FELDOR.HTM written in the tmux pane differs from the stream route's"

declare -A med
for name in "${names[@]}"; do med[$name]=$(median "${times[$name]}"); done
# The lowest and highest ratio of the times of NAME and OTHER in one round.
round_spread() {
  paste <(tr ' ' '\n' <<< "${times[$1]}" | grep .) \
    <(tr ' ' '\n' <<< "${times[$2]}" | grep .) | awk '
    { r = $1 / $2 }
    NR == 1 || r < low { low = r }
    NR == 1 || r > high { high = r }
    END { printf "%.2f-%.2f", low, high }'
}

# Peak resident memory and the user and system time of one run each.
peak() {
  local directory=$1 report=$work/time.report
  shift
  (cd "$directory" && /usr/bin/time -v -o "$report" "$@" > /dev/null)
  awk -F': ' '
    /Maximum resident set size/ { rss = $2 }
    /User time/ { user = $2 }
    /System time/ { sys = $2 }
    END { printf "%d KiB (user %.2f s, system %.2f s)", rss, user, sys }
  ' "$report"
}
rss_stream=$(peak "$work/stream" "$feldor")
rss_small=$(peak "$work/small" "$feldor")
# In the pane, /usr/bin/time runs feldor through a script of its own.
cat > "$work/bin/feldor_timed" << EOF
#!/bin/sh
exec /usr/bin/time -v -o "$work/screen.time" "$feldor"
EOF
chmod +x "$work/bin/feldor_timed"
screen_run "$work/bin/feldor_timed"
rss_screen=$(awk -F': ' '/Maximum resident set size/ { print $2 }' \
  "$work/screen.time")

# Instructions in user space, the 1/10 file.
(cd "$work/small" && valgrind --tool=callgrind \
  --callgrind-out-file="$work/callgrind.out" "$feldor" > /dev/null 2> \
  "$work/callgrind.log")
instructions=$(awk '/^(summary|totals):/ { print $2; exit }' \
  "$work/callgrind.out")

seconds() { awk -v t="$1" 'BEGIN { printf "%8.3f", t / 1e6 }'; }
printf 'in %s\n' "$(dirname "$work")"
if [[ -n $baseline ]]; then printf 'baseline: %s\n' "$baseline"; fi
printf 'input: %d lines, %d bytes (seed %d); 1/10 file: %d lines, %d bytes\n' \
  "$input_lines" "$input_bytes" "$seed" "$small_lines" "$small_bytes"
printf 'feldor writes %d bytes to FELDOR.HTM and %d to standard output\n\n' \
  "$page_bytes" "$console_bytes"
printf 'median of %d interleaved rounds, seconds (lowest-highest):\n' "$rounds"
for name in "${names[@]}"; do
  printf '  %-8s %s  (%s)\n' "$name" "$(seconds "${med[$name]}")" \
    "$(spread "${times[$name]}")"
done
echo
printf '%-46s %8s  %s\n' figure value target
row() { printf '%-46s %8s  %s\n' "$1" "$2" "$3"; }
row "feldor / floor" "$(ratio "${med[stream]}" "${med[floor]}")" "at most 1.2"
row "screen route (tmux) / stream route" \
  "$(ratio "${med[screen]}" "${med[stream]}")" "at most 1.05"
row "time at 10x the input / time at 1x" \
  "$(ratio "${med[stream]}" "${med[small]}")" "at most 10.5"
row "awk rendition / feldor" "$(ratio "${med[awk]}" "${med[stream]}")" ""
row "feldor / cp" "$(ratio "${med[stream]}" "${med[cp]}")" ""
row "floor / cp" "$(ratio "${med[floor]}" "${med[cp]}")" ""
if [[ -n $baseline ]]; then
  row "baseline / floor" "$(ratio "${med[baseline]}" "${med[floor]}")" ""
  row "feldor / baseline" "$(ratio "${med[stream]}" "${med[baseline]}")" ""
fi
row "instructions per input byte (1/10 file)" \
  "$(ratio "$instructions" "$small_bytes")" ""
row "instructions per input line (1/10 file)" \
  "$(ratio "$instructions" "$small_lines")" ""
echo
echo "the same ratios round by round (lowest-highest):"
printf '  %-20s %s\n' "feldor / floor" "$(round_spread stream floor)"
if [[ -n $baseline ]]; then
  printf '  %-20s %s\n' "baseline / floor" "$(round_spread baseline floor)"
  printf '  %-20s %s\n' "feldor / baseline" "$(round_spread stream baseline)"
fi
echo
echo "peak resident memory (target: at most 4096 KiB):"
echo "  stream, 1x:   $rss_stream"
echo "  stream, 1/10: $rss_small"
echo "  screen, 1x:   $rss_screen KiB"
echo
echo "callgrind, $instructions instructions; functions by own instructions:"
callgrind_annotate --inclusive=no "$work/callgrind.out" 2> /dev/null | awk '
  /file:function/ { listing = 1; next }
  listing && /^ *[0-9,]+ +\(/ {
    count = $1
    match($0, /\( *[0-9.]+%\)/)
    share = substr($0, RSTART, RLENGTH)
    name = substr($0, RSTART + RLENGTH + 1)
    gsub(/\(anonymous namespace\)/, "{anonymous}", name)
    sub(/ \[[^]]*\]$/, "", name)   # the binary
    sub(/^[^:]*:/, "", name)        # the source file
    sub(/\(.*$/, "", name)          # the parameters
    printf "  %14s %-9s %s\n", count, share, name
    if (++shown == 15) exit
  }'
