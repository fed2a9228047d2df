#!/usr/bin/env bash
# Filter mode's memory does not grow with its input: the maximum resident
# size of a long run is that of a short one, within a small margin.
#
#   tests/reliability/filter_memory_test.sh build/ci/vazez [short-lines long-lines]
#
# CI runs 10,000 against 1,000,000 lines; the full check is
#   tests/reliability/filter_memory_test.sh build/default/vazez 100000 10000000
# MARGIN_KB= sets the growth allowed (512 KB unless set: a byte kept a line
# is 1 MB over the CI run). The short run counts at its largest of three,
# as the resident size differs by up to 200 KB from run to run.
set -euo pipefail

binary=${1:?usage: filter_memory_test.sh path/to/vazez [short-lines long-lines]}
short=${2:-10000}
long=${3:-1000000}
margin=${MARGIN_KB:-512}

work=$(mktemp -d "${TMPDIR:-/tmp}/vazez-memory-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state
unset VAZEZ

# A session's mix: numbers and functions, named variables coming and going
# past the 64-name limit, errors, commands that list and clear, lines longer
# than the line buffer.
lines() {
  awk -v n="$1" 'BEGIN {
    long = "1"; for (j = 0; j < 60; j++) long = long "+1"
    for (i = 0; i < n; i++) {
      k = i % 16
      if (k == 0) print "N" (i % 97) "_X=" i
      else if (k == 1) print "SQR " i "+LN(" i "+1)*PI"
      else if (k == 2) print "N" ((i + 40) % 97) "_X=0"
      else if (k == 3) print "1/0"
      else if (k == 4) print "A=A+1"
      else if (k == 5) print "HEX"
      else if (k == 6) print "-" i "*3"
      else if (k == 7) print "DEC"
      else if (k == 8) print "(((" i
      else if (k == 9) print long long long
      else if (k == 10) print "LIST"
      else if (k == 11) print "B=EXP " (i % 800)
      else if (k == 12) print (i % 1000 == 12 ? "CLEAR" : "DEFSNG")
      else if (k == 13) print "ATAN 1E" (i % 400)
      else if (k == 14) print "DEFDBL"
      else print "1,234,567.5*" i "/3"
    }
  }'
}

# The maximum resident size of a run over $1 lines, in kilobytes.
max_rss_kb() {
  if [[ -x /usr/bin/time ]]; then
    lines "$1" | /usr/bin/time -f %M -o "$work/rss" "$binary" /F /V /NE >/dev/null
    cat "$work/rss"
  else
    lines "$1" | python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$binary" /F /V /NE
  fi
}

short_kb=0
for _ in 1 2 3; do
  kb=$(max_rss_kb "$short")
  ((kb > short_kb)) && short_kb=$kb
done
start=$SECONDS
long_kb=$(max_rss_kb "$long")
echo "maximum resident size: $short_kb KB after $short lines, $long_kb KB after $long lines ($((SECONDS - start)) s)"
if ((long_kb > short_kb + margin)); then
  echo "memory grew by $((long_kb - short_kb)) KB, more than $margin KB" >&2
  exit 1
fi
