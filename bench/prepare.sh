#!/usr/bin/env bash
# Builds the release preset and measures feldor-prepare on a generated
# export as today's browsers write it (bench/tools/generate_modern_export:
# LF line ends, lower-case tags, icons, nested folders, descriptions) of
# 200 MB, against two programs that only pass the same bytes through.
#
#   bench/prepare.sh [ROUNDS]
#
# In one temporary directory it times, interleaved and ROUNDS times over
# (7 unless given; the order turns by one each round), the median of each:
#   cat         cat FILE > out
#   sed         sed 's/$/\r/' FILE > out
#   prepare     feldor-prepare FILE > out
#   start       feldor-prepare on an export of two empty folders, the cost
#               of starting it
#   SHAPE-1x    feldor-prepare on an export of a stress shape, and
#   SHAPE-10x   on the same shape at ten times the size:
#               comments    closed comments of every form everywhere, then
#                           100,000 <!-- that are never closed (at 1x)
#               nesting     towers of folders up to 300 lists deep
#               deep        one tower of folders as deep as the file
#               long-lines  five single lines of a tenth of the file each
#                           (an icon, a title, a description, an address,
#                           a folder's name)
#               tiny        one tiny item a line, mostly <dt><a href="x">t</a>
# every command writing to a file of the same directory. It prints the
# ratios, the peak resident memory of feldor-prepare (GNU time's %M), and
# for each shape the time at 10x over the time at 1x, as it is and less the
# start's time on both sides (10 when linear).
# Before the timing, each export is prepared once and the result converted
# by feldor, whose status and standard error are shown.
#
# FELDOR_PREPARE_BYTES (200000000) and FELDOR_PREPARE_SEED (1) choose the
# export; FELDOR_PREPARE_STRESS_BYTES (5000000) the stress shapes at 1x.
# A run of feldor-prepare that takes more than FELDOR_PREPARE_TIMEOUT
# seconds (60) is stopped, and that case is left out of the timing.
# FELDOR_PREPARE_DIR says where the temporary directory goes (about 1.5 GB
# is written there): by default /dev/shm when it has room, so that the
# disk's write-back of earlier runs does not fall into later timings, or
# else TMPDIR.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/bench/timing.sh"
rounds=${1:-7}
bytes=${FELDOR_PREPARE_BYTES:-200000000}
seed=${FELDOR_PREPARE_SEED:-1}
stress_bytes=${FELDOR_PREPARE_STRESS_BYTES:-5000000}
limit=${FELDOR_PREPARE_TIMEOUT:-60}
shapes=(comments nesting deep long-lines tiny)

# The Debian packages the measurements need, installed when missing.
packages=(g++ cmake ninja-build time)
"$here/scripts/install-packages" "${packages[@]}"

cd "$here"
cmake --preset release > /dev/null
cmake --build --preset release > /dev/null
prepare=$here/build/release/feldor-prepare
feldor=$here/build/release/feldor
# The executables stand where the source tree puts them.
[[ -x $prepare ]] || prepare=$here/build/release/src/feldor-prepare
[[ -x $feldor ]] || feldor=$here/build/release/src/feldor

# Room for the inputs and every command's output, twice over.
room_kib=$(((bytes * 3 + stress_bytes * 11 * ${#shapes[@]} * 3) * 2 / 1024))
place=${FELDOR_PREPARE_DIR:-}
if [[ -z $place && -d /dev/shm && -w /dev/shm ]] &&
    (($(df -Pk /dev/shm | awk 'NR == 2 { print $4 }') > room_kib)); then
  place=/dev/shm
fi
work=$(mktemp -d "${place:-${TMPDIR:-/tmp}}/feldor-prepare.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "prepare.sh: $*" >&2
  exit 1
}

mkdir "$work/bin"
g++ -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror \
  -o "$work/bin/generate_modern_export" \
  "$here/bench/tools/generate_modern_export.cpp"
generate=$work/bin/generate_modern_export

# Each case's input and the files its runs write.
declare -A input
input[cat]=$work/modern.htm
input[sed]=$work/modern.htm
input[prepare]=$work/modern.htm
"$generate" "$bytes" "$seed" > "$work/modern.htm"
input[start]=$work/start.htm
"$generate" 0 "$seed" > "$work/start.htm"
names=(cat sed prepare start)
for shape in "${shapes[@]}"; do
  for scale in 1 10; do
    name=$shape-${scale}x
    input[$name]=$work/$name.htm
    "$generate" --shape="$shape" $((stress_bytes * scale)) "$seed" \
      > "${input[$name]}"
    names+=("$name")
  done
done

# One run of feldor-prepare on the case's input, to its out file; its
# notes to the case's err file.
prepare_run() {
  "$prepare" "${input[$1]}" > "$work/$1.out" 2> "$work/$1.err"
}

# The first run of each case of feldor-prepare, stopped after $limit
# seconds, checks its status and converts what it wrote with feldor.
declare -A over checked
for name in "${names[@]}"; do
  [[ $name == cat || $name == sed ]] && continue
  status=0
  timeout "$limit" "$prepare" "${input[$name]}" > "$work/$name.out" \
    2> "$work/$name.err" || status=$?
  if ((status == 124)); then
    over[$name]=1
    checked[$name]="stopped after $limit s"
    continue
  fi
  ((status == 0)) || fail "feldor-prepare ended with status $status on $name"
  mkdir "$work/convert"
  ln "$work/$name.out" "$work/convert/BOOKMARK.HTM"
  status=0
  (cd "$work/convert" && "$feldor" > /dev/null 2> ../convert.err) || status=$?
  checked[$name]="feldor: status $status, $(wc -c < "$work/convert.err") bytes on standard error"
  rm -r "$work/convert" "$work/convert.err"
done

run_cat() { cat "${input[cat]}" > "$work/cat.out"; }
run_sed() { sed 's/$/\r/' "${input[sed]}" > "$work/sed.out"; }

timing=()
for name in "${names[@]}"; do
  [[ -n ${over[$name]:-} ]] || timing+=("$name")
done
declare -A times
for name in "${timing[@]}"; do times[$name]=; done
echo "timing ${#timing[@]} commands, $rounds rounds ..." >&2
for ((round = 0; round < rounds; round++)); do
  for ((i = 0; i < ${#timing[@]}; i++)); do
    name=${timing[(i + round) % ${#timing[@]}]}
    case $name in
      cat | sed) timed "run_$name" ;;
      *) timed prepare_run "$name" ;;
    esac
    times[$name]+="$took "
  done
done

declare -A med
for name in "${timing[@]}"; do med[$name]=$(median "${times[$name]}"); done
seconds() { awk -v t="$1" 'BEGIN { printf "%.3f", t / 1e6 }'; }

# Peak resident memory of one run of feldor-prepare, in KiB.
peak() {
  /usr/bin/time -f %M -o "$work/time.report" \
    "$prepare" "${input[$1]}" > "$work/$1.out" 2> /dev/null
  tail -n 1 "$work/time.report"
}
declare -A rss
for name in "${names[@]}"; do
  [[ $name == cat || $name == sed || -n ${over[$name]:-} ]] && continue
  rss[$name]=$(peak "$name")
done

size() { stat -c %s "$1"; }
printf 'in %s\n' "$(dirname "$work")"
printf 'export: %d bytes, %d lines (seed %d); feldor-prepare writes %d bytes\n' \
  "$(size "$work/modern.htm")" "$(wc -l < "$work/modern.htm")" "$seed" \
  "$(size "$work/prepare.out")"
printf 'with %d notes; %s\n\n' "$(wc -l < "$work/prepare.err")" \
  "${checked[prepare]}"
printf 'median of %d interleaved rounds, seconds (lowest-highest):\n' "$rounds"
for name in cat sed prepare start; do
  printf '  %-8s %8s  (%s)\n' "$name" "$(seconds "${med[$name]}")" \
    "$(spread "${times[$name]}")"
done
echo
row() { printf '%-40s %10s  %s\n' "$1" "$2" "$3"; }
row figure value budget
row "feldor-prepare / sed" "$(ratio "${med[prepare]}" "${med[sed]}")" \
  "at most 1.0"
row "feldor-prepare / cat" "$(ratio "${med[prepare]}" "${med[cat]}")" ""
row "sed / cat" "$(ratio "${med[sed]}" "${med[cat]}")" ""
row "feldor-prepare, MB/s" \
  "$(awk -v b="$(size "$work/modern.htm")" -v t="${med[prepare]}" \
    'BEGIN { printf "%.0f", b / t }')" ""
row "peak resident memory, KiB" "${rss[prepare]}" "at most 16384"
row "peak resident memory at the start, KiB" "${rss[start]}" ""
echo
printf 'stress shapes, 1x %d bytes, 10x ten times that; seconds (median):\n' \
  "$stress_bytes"
printf '  %-10s %9s %9s %7s %7s %9s %9s  %s\n' shape 1x 10x 10x/1x net \
  "KiB 1x" "KiB 10x" "notes at 10x; its result converted"
for shape in "${shapes[@]}"; do
  small=$shape-1x large=$shape-10x
  small_time="over $limit" large_time="over $limit" scaling=- net=- notes=-
  [[ -n ${over[$small]:-} ]] || small_time=$(seconds "${med[$small]}")
  [[ -n ${over[$large]:-} ]] || large_time=$(seconds "${med[$large]}")
  if [[ -z ${over[$small]:-} && -z ${over[$large]:-} ]]; then
    scaling=$(ratio "${med[$large]}" "${med[$small]}")
    net=$(ratio $((med[$large] - med[start])) $((med[$small] - med[start])))
  elif [[ -z ${over[$small]:-} ]]; then
    scaling=">$(ratio $((limit * 1000000)) "${med[$small]}")"
  fi
  converted=${checked[$large]}
  if [[ -n ${over[$large]:-} ]]; then
    converted="at 1x ${checked[$small]}"
  else
    notes=$(wc -l < "$work/$large.err")
  fi
  printf '  %-10s %9s %9s %7s %7s %9s %9s  %s; %s\n' "$shape" \
    "$small_time" "$large_time" "$scaling" "$net" "${rss[$small]:--}" \
    "${rss[$large]:--}" \
    "$notes" "$converted"
done
echo "(budget: 10x/1x about 10, time linear in the input)"
