#!/usr/bin/env bash
# Times the conversion of one bookmark file by the built feldor (standard
# output to /dev/null) against cp of the same file, best of several runs
# each, and prints the ratio.
#
#   bench/convert_vs_copy.sh [FILE] [FELDOR] [RUNS]
#
# FILE defaults to the largest export of the corpus that converts whole
# (the larger ones stop at a line too long to hold); a file with no CR in it
# is given CR LF line ends first, as the program reads lines ending in CR.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
corpus=${FELDOR_CORPUS_DIR:-$here/../shared/corpus}
file=${1:-$corpus/firefox2017-dd-hr-icons.htm}
feldor=$(realpath "${2:-$here/build/default/feldor}")
runs=${3:-20}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/convert" "$work/copy"
if grep -q $'\r' "$file"; then
  cp "$file" "$work/input"
else
  sed 's/$/\r/' "$file" > "$work/input"
fi
cp "$work/input" "$work/convert/BOOKMARK.HTM"

# Best wall time of $runs runs of the command, in nanoseconds.
best_of() {
  local best=
  for ((i = 0; i < runs; i++)); do
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null 2>&1 || true
    end=$(date +%s%N)
    local took=$((end - start))
    if [[ -z $best || $took -lt $best ]]; then best=$took; fi
  done
  echo "$best"
}

convert() { (cd "$work/convert" && "$feldor"); }
copy() { cp "$work/input" "$work/copy/FELDOR.HTM"; }

status=0
(cd "$work/convert" && "$feldor" > /dev/null 2>&1) || status=$?
feldor_ns=$(best_of convert)
cp_ns=$(best_of copy)

printf 'file:    %s (%d bytes as converted)\n' "$(basename "$file")" \
  "$(stat -c %s "$work/input")"
printf 'output:  %d bytes, exit status %d\n' \
  "$(stat -c %s "$work/convert/FELDOR.HTM")" "$status"
printf 'feldor:  %.3f ms (best of %d)\n' "$(echo "$feldor_ns / 1000000" | bc -l)" "$runs"
printf 'cp:      %.3f ms (best of %d)\n' "$(echo "$cp_ns / 1000000" | bc -l)" "$runs"
printf 'ratio:   %.2f\n' "$(echo "$feldor_ns / $cp_ns" | bc -l)"
