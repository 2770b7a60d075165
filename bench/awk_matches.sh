#!/usr/bin/env bash
# Checks that bench/feldor.awk writes the same FELDOR.HTM and standard
# output as feldor, on the example and on generated exports of a few seeds.
#
#   bench/awk_matches.sh FELDOR GENERATE_EXPORT
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
feldor=$(realpath "$1")
generate=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Converts BOOKMARK.HTM in $1 with both and compares what they wrote.
compare() {
  local name=$1
  mkdir "$work/$name/feldor" "$work/$name/awk"
  ln "$work/$name/BOOKMARK.HTM" "$work/$name/feldor/"
  ln "$work/$name/BOOKMARK.HTM" "$work/$name/awk/"
  (cd "$work/$name/feldor" && "$feldor" > ../feldor.out)
  (cd "$work/$name/awk" && LC_ALL=C awk -f "$here/bench/feldor.awk" > ../awk.out)
  cmp "$work/$name/feldor/FELDOR.HTM" "$work/$name/awk/FELDOR.HTM"
  cmp "$work/$name/feldor.out" "$work/$name/awk.out"
}

mkdir "$work/example"
cp "$here/examples/BOOKMARK.HTM" "$work/example/"
compare example
for seed in 1 2 3; do
  mkdir "$work/seed$seed"
  "$generate" 20000 "$seed" > "$work/seed$seed/BOOKMARK.HTM"
  compare "seed$seed"
done
echo "feldor.awk and feldor agree"
