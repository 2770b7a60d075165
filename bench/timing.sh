# The timing of bench/perf.sh and bench/prepare.sh, which source it. Times
# are in microseconds; the times of one command are kept in one string,
# each followed by a blank.

# Wall time of one command in microseconds, into `took`.
timed() {
  local start=$EPOCHREALTIME
  "$@"
  local end=$EPOCHREALTIME
  took=$((${end/./} - ${start/./}))
}

# The median of a string of times.
median() { tr ' ' '\n' <<< "$1" | grep . | sort -n | awk '
  { v[NR] = $1 }
  END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The lowest and highest of a string of times, in seconds: "LOW-HIGH".
spread() { tr ' ' '\n' <<< "$1" | grep . | sort -n | awk '
  NR == 1 { low = $1 } { high = $1 } END { printf "%.3f-%.3f", low / 1e6, high / 1e6 }'
}

# A / B, to two places.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
