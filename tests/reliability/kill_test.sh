#!/usr/bin/env bash
# Kills vazez with SIGKILL at random moments around the end of a filter-mode
# run, where it saves the variables file (/V) and the stored state (/E), and
# checks after every kill that each file is the last good one or the new one:
# never torn, never missing once written, and no more than one temporary file
# left beside it.
#
#   tests/reliability/kill_test.sh build/ci/vazez     # KILL_ITERATIONS=, SEED= may be set
set -euo pipefail

binary=${1:?usage: kill_test.sh path/to/vazez}
iterations=${KILL_ITERATIONS:-300}
RANDOM=${SEED:-$$}

work=$(mktemp -d "${TMPDIR:-/tmp}/vazez-kill-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state
unset VAZEZ
var_dir=$XDG_DATA_HOME/vazez
ems_dir=$XDG_STATE_HOME/vazez
var_file=$var_dir/vazez.var
ems_file=$ems_dir/vadEVIZO

# A sleep without a process: read from a descriptor nothing ever writes to.
exec {never}<> <(:)
pause() { read -r -t "$1" -u "$never" || true; }

fail() {
  echo "iteration $i: $*" >&2
  exit 1
}

# The value of A (the double after the 32-byte signature and the last result).
var_a() { od -An -t f8 -j 40 -N 8 "$var_file" | tr -d ' '; }
# The degree-mode word of the stored state.
ems_degrees() { od -An -t u2 -j $((0x824)) -N 2 "$ems_file" | tr -d ' '; }

check_var_file() {  # previous new
  [[ -f $var_file ]] || { [[ $1 == none ]] && return 0; fail "the variables file is missing"; }
  local size
  size=$(stat -c %s "$var_file")
  [[ $size == 1824 ]] || fail "the variables file has $size bytes"
  [[ $(head -c 32 "$var_file" | od -An -c | tr -d ' \n') == "VAZEZvariables'file(typeC)\n032" ]] ||
    fail "the variables file has lost its signature"
  local a
  a=$(var_a)
  [[ $a == "$1" || $a == "$2" ]] || fail "A is $a in the variables file, not $1 or $2"
  [[ $a == "$2" ]] && var_new=$((var_new + 1))
  var_value=$a
}

check_ems_file() {  # previous new
  if [[ ! -f $ems_file ]]; then
    [[ $1 == none ]] || fail "the stored state is missing"
    return 0
  fi
  local size
  size=$(stat -c %s "$ems_file")
  [[ $size == 16384 ]] || fail "the stored state has $size bytes"
  if ! cmp -s -n 24 "$ems_file" <(printf 'VAZEZ EMS AREA (type F)\n'); then
    # A run killed after naming its handle, before its first save, leaves the
    # fresh page of zeros.
    [[ $1 == none ]] || fail "the stored state has lost its signature"
    cmp -s -n 16384 "$ems_file" /dev/zero || fail "the stored state is neither signed nor a fresh page"
    return 0
  fi
  local d
  d=$(ems_degrees)
  [[ $d == "$1" || $d == "$2" ]] || fail "the degree mode is $d in the stored state, not $1 or $2"
  [[ $d == "$2" ]] && ems_new=$((ems_new + 1))
  ems_value=$d
}

check_leftovers() {
  local dir base count
  for dir in "$var_dir" "$ems_dir"; do
    [[ -d $dir ]] || continue
    base=$([[ $dir == "$var_dir" ]] && echo vazez.var || echo vadEVIZO)
    count=$(find "$dir" -mindepth 1 ! -name "$base" | wc -l)
    ((count <= 1)) || fail "$count temporary files beside $base: $(ls "$dir" | tr '\n' ' ')"
    ((count == 0)) || left=$((left + 1))
  done
}

input() { printf 'A=%d\nB=A*2\nPRICE%d=A\n%s\n' "$1" $(($1 % 3)) "$([[ $(($1 % 2)) == 1 ]] && echo DEG || echo RAD)"; }

run() {  # iteration
  "$binary" /F /V >/dev/null 2>&1 < <(input "$1") &
  pid=$!
}

# How long a whole run takes here, started as the kills start it: they are
# spread from its middle to a little beyond its end, where the saves are.
start=$EPOCHREALTIME
for i in 1 2 3 4 5; do run 0 && wait "$pid"; done
whole_us=$(((${EPOCHREALTIME/./} - ${start/./}) / 5))
rm -rf "$XDG_DATA_HOME" "$XDG_STATE_HOME"

var_value=none ems_value=none var_new=0 ems_new=0 left=0
for ((i = 1; i <= iterations; i++)); do
  run "$i"
  delay=$((whole_us / 2 + RANDOM * whole_us / 2 / 32768))
  printf -v delay '%d.%06d' $((delay / 1000000)) $((delay % 1000000))
  pause "$delay"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  check_var_file "$var_value" "$i"
  check_ems_file "$ems_value" $((i % 2))
  check_leftovers
done

# An undisturbed run after all of that reads the last file and saves again.
i=final
out=$(printf 'A\n' | "$binary" /F /V)
[[ $var_value == none ]] || [[ $out == *$'\n'"$(printf '%40s' "$var_value")"* ]] ||
  fail "the next run does not read A = $var_value"

echo "$iterations kills (a run takes about $whole_us µs): the variables file new after $var_new," \
  "the stored state new after $ems_new, a temporary file found beside one $left times; every file whole"
