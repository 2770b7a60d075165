#!/usr/bin/env bash
# Checks that feldor-prepare takes every shape of generated export that
# bench/prepare.sh times (status 0), and that feldor converts what it
# writes with status 0 and nothing on standard error.
#
#   bench/prepare_converts.sh FELDOR FELDOR_PREPARE GENERATE_MODERN_EXPORT
set -euo pipefail

feldor=$(realpath "$1")
prepare=$(realpath "$2")
generate=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "prepare_converts.sh: $*" >&2
  exit 1
}

# Generates the export (arguments for the generator), prepares it and
# converts the result, in a directory of its own named $1.
check() {
  local name=$1 status=0
  shift
  mkdir "$work/$name"
  "$generate" "$@" > "$work/$name/export.html"
  "$prepare" "$work/$name/export.html" > "$work/$name/BOOKMARK.HTM" \
    2> "$work/$name/notes" || status=$?
  ((status == 0)) || fail "feldor-prepare ended with status $status on $name"
  (cd "$work/$name" && "$feldor" > /dev/null 2> errors) || status=$?
  ((status == 0)) || fail "feldor ended with status $status on $name"
  if [[ -s $work/$name/errors ]]; then
    fail "feldor wrote to standard error on $name: $(head -c 200 \
      "$work/$name/errors")"
  fi
}

for seed in 1 2 3; do
  check "modern-$seed" 300000 "$seed"
done
for shape in comments nesting deep long-lines tiny; do
  check "$shape" --shape="$shape" 300000
done
echo "feldor-prepare's results on generated exports convert"
