#!/usr/bin/env bash
# vazez beside the floor program (bench/floor.c), bc -l, calc and python3,
# in one run: throughput on the same 200,000 lines written in each one's
# syntax, then the start-up of each computing 1+1, beside /bin/true.
#
#   bench/compare.sh [build-dir]        (default build/default)
#
# Environment: LINES_COUNT (default 200000), REPS (default 7, at least 5),
# SEED (default 1998), STARTUP_ROUNDS (default 500).
# bc, calc (Debian package apcalc) and python3 are installed with apt-get
# when missing. The python3 timed is the system's, /usr/bin/python3, whatever
# a version manager may have put first on the path.
#
# Throughput. The lines are drawn from templates that all five can compute
# without error; each line has one form per program:
#   calculator               bc -l                  calc                python3
#   a+b*c-d/e                the same               the same            the same
#   (a+b)*(c-d)/e            the same               the same            the same
#   a^k (k = 2..4)           a^k                    a^k                 a**k
#   SIN(x) COS(x) ATAN(x)    s(x) c(x) a(x)         sin(x) ...          sin(x) ...
#   LN(x) EXP(x) SQR(x)      l(x) e(x) sqrt(x)      ln(x) exp(x) ...    log(x) exp(x) ...
#   P=Q/b+a                  (p=q/b+a)              p=q/b+a; p          (P:=Q/b+a)
#                            (bracketed or followed by the name, so that
#                            bc and calc print it, as the calculator and
#                            python do)
#   0x1F, &HFF               31, 255                0x1F, 0xFF          0x1F, 0xFF
#   1,234,567.5              1234567.5              1234567.5           1234567.5
# Radians only (bc has no degree mode); no \ or MOD, which bc's scaled
# division and % do not match. bc runs with scale=20 and unsplit output
# lines, calc in pipe mode (-p) with its default 20 digits. The python
# program echoes each line, evals it and prints the result as the calculator
# does ("%.16G", three-digit exponent, 40 columns); bc and calc print only
# the results. The floor program echoes the calculator's lines and prints
# their first number. Each round runs all five, one after another, on the
# same input, output to /dev/null; the table shows the median wall time
# (monotonic clock) over REPS rounds and the fastest and slowest round.
#
# Start-up: bench/startup.c runs the commands below in turn, STARTUP_ROUNDS
# times each, and prints the median, the quartiles and the fastest run, and
# each median over that of /bin/true (python3 with /bin/true in a run of
# their own). The stored state and the variables file go to a directory of
# the run's own.
set -euo pipefail

build_dir=${1:-build/default}
lines_count=${LINES_COUNT:-200000}
reps=${REPS:-7}
seed=${SEED:-1998}
startup_rounds=${STARTUP_ROUNDS:-500}

vazez=$build_dir/vazez
floor=$build_dir/bench/vazez_floor
startup=$build_dir/bench/vazez_startup
for program in "$vazez" "$floor" "$startup"; do
  if [[ ! -x $program ]]; then
    echo "compare.sh: $program not found; build first (cmake --build --preset default)" >&2
    exit 1
  fi
done
if ((reps < 5)); then
  echo "compare.sh: REPS must be at least 5" >&2
  exit 1
fi

# --- the peers -------------------------------------------------------------
missing=()
command -v bc >/dev/null || missing+=(bc)
command -v calc >/dev/null || missing+=(apcalc)
[[ -x /usr/bin/python3 ]] || missing+=(python3)
if ((${#missing[@]} > 0)); then
  echo "compare.sh: installing ${missing[*]}" >&2
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get update -q >&2
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q "${missing[@]}" >&2
fi
python=/usr/bin/python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# No options from the user's environment, no state from an earlier run.
unset VAZEZ BC_ENV_ARGS
export HOME=$work/home XDG_STATE_HOME=$work/state XDG_DATA_HOME=$work/data
mkdir -p "$HOME"

# --- the lines -------------------------------------------------------------
"$python" - "$work" "$lines_count" "$seed" <<'EOF'
import random
import sys

work, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(seed)


def number(low, high, places=None):
    places = rng.choice((0, 1, 2, 3)) if places is None else places
    return f"{rng.uniform(low, high):.{places}f}"


def same(text):
    return text, text, text, text


def arithmetic():
    a, b, c, d = (number(0.1, 999) for _ in range(4))
    e = number(1, 99)
    return same(f"{a}+{b}*{c}-{d}/{e}")


def brackets():
    a, b, c, d = (number(0.1, 999) for _ in range(4))
    e = number(1, 99)
    return same(f"({a}+{b})*({c}-{d})/{e}")


def power():
    a, b, k = number(0.5, 50, 2), number(0, 100), rng.randint(2, 4)
    return f"{a}^{k}+{b}", f"{a}^{k}+{b}", f"{a}^{k}+{b}", f"{a}**{k}+{b}"


def circular():
    x, y, z = number(0, 6.3, 3), number(0, 6.3, 3), number(-20, 20, 2)
    return (f"SIN({x})+COS({y})*ATAN({z})",
            f"s({x})+c({y})*a({z})",
            f"sin({x})+cos({y})*atan({z})",
            f"sin({x})+cos({y})*atan({z})")


def exponential():
    x, y, z = number(0.01, 1000, 3), number(-10, 10, 3), number(0, 10000, 2)
    return (f"LN({x})+EXP({y})-SQR({z})",
            f"l({x})+e({y})-sqrt({z})",
            f"ln({x})+exp({y})-sqrt({z})",
            f"log({x})+exp({y})-sqrt({z})")


def assignment():
    target = rng.choice("PQRXY")
    a, b = number(0.1, 99), number(2, 9)
    source = rng.choice("PQRXY")
    t, s = target.lower(), source.lower()
    # Divided, so that the values stay bounded however the lines chain.
    return (f"{target}={source}/{b}+{a}",
            f"({t}={s}/{b}+{a})",
            f"{t}={s}/{b}+{a}; {t}",
            f"({target}:={source}/{b}+{a})")


def hexadecimal():
    a, b, c = (rng.randint(0, 0xFFFF) for _ in range(3))
    k = rng.randint(2, 9)
    return (f"0x{a:X}+&H{b:X}*{k}-0x{c:x}",
            f"{a}+{b}*{k}-{c}",
            f"0x{a:X}+0x{b:X}*{k}-0x{c:x}",
            f"0x{a:X}+0x{b:X}*{k}-0x{c:x}")


def commas():
    a = rng.randint(1000, 99_999_999)
    b = rng.randint(1000, 9_999_999)
    fa, fb = number(0, 1, 2)[1:], number(0, 1, 1)[1:]
    plain = f"{a}{fa}-{b}{fb}*2"
    return f"{a:,}{fa}-{b:,}{fb}*2", plain, plain, plain


templates = (arithmetic, brackets, power, circular, exponential, assignment, hexadecimal, commas)

# Every variable the assignments read has a value from the start.
rows = [(f"{v}={i + 1}", f"({v.lower()}={i + 1})", f"{v.lower()}={i + 1}; {v.lower()}", f"({v}:={i + 1})")
        for i, v in enumerate("PQRXY")]
while len(rows) < count:
    rows.append(rng.choice(templates)())

files = [open(f"{work}/lines.{kind}", "w") for kind in ("vz", "bc", "calc", "py")]
files[1].write("scale=20\n")
for row in rows:
    for f, line in zip(files, row):
        f.write(line + "\n")
for f in files:
    f.close()
EOF

cat >"$work/evaluate.py" <<'EOF'
import sys
from math import atan, cos, exp, log, sin, sqrt

names = {"sin": sin, "cos": cos, "atan": atan, "log": log, "exp": exp, "sqrt": sqrt}
write = sys.stdout.write
for line in sys.stdin:
    line = line.rstrip("\n")
    text = "%.16G" % eval(line, names)
    e = text.find("E")
    if e >= 0 and len(text) - e - 2 < 3:
        text = text[: e + 2] + text[e + 2 :].rjust(3, "0")
    write(f"{line}\n{text:>40.40}\n")
EOF

# --- throughput: one checked run of each, then the rounds ------------------
BC_LINE_LENGTH=0 "$python" - "$work" "$vazez" "$floor" "$python" "$reps" <<'EOF'
import os
import statistics
import subprocess
import sys
import time

work, vazez, floor, python, reps = sys.argv[1:5] + [int(sys.argv[5])]
# name, command, input, where the results are in the output lines
programs = [
    ("vazez /F", [vazez, "/F"], "lines.vz", slice(3, None, 2)),  # after the title, the copyright, each echo
    ("floor", [floor], "lines.vz", slice(1, None, 2)),
    ("bc -l", ["bc", "-lq"], "lines.bc", slice(None)),
    ("calc", ["calc", "-p"], "lines.calc", slice(None)),
    ("python3", [python, f"{work}/evaluate.py"], "lines.py", slice(1, None, 2)),
]

with open(f"{work}/lines.vz") as f:
    count = sum(1 for _ in f)

# Every program must get through every line: an error message in place of a
# result would make the comparison meaningless.
for name, command, source, results in programs:
    with open(f"{work}/{source}") as stdin:
        out = subprocess.run(command, stdin=stdin, capture_output=True, text=True, check=True).stdout
    shown = out.splitlines()[results]
    bad = 0
    for r in shown:
        try:
            float(r.strip().lstrip("~"))  # calc marks a rounded result with ~
        except ValueError:
            bad += 1
    if len(shown) != count or bad:
        sys.exit(f"compare.sh: {name} gave {len(shown)} results for {count} lines, {bad} not numbers")

times = {name: [] for name, *_ in programs}
with open(os.devnull, "w") as null:
    for _ in range(reps):
        for name, command, source, _ in programs:
            with open(f"{work}/{source}") as stdin:
                start = time.monotonic()
                subprocess.run(command, stdin=stdin, stdout=null, check=True)
                times[name].append(time.monotonic() - start)

median = {name: statistics.median(t) for name, t in times.items()}
v, fl = median["vazez /F"], median["floor"]
print(f"Throughput: {count} lines, median of {reps} rounds")
print(f"  {'program':<10} {'seconds':>8} {'(fastest..slowest)':>19} {'ns/line':>9} {'/floor':>8} {'/vazez':>8}")
for name, *_ in programs:
    t = times[name]
    print(f"  {name:<10} {median[name]:8.3f}  ({min(t):7.3f}..{max(t):7.3f})"
          f" {median[name] / count * 1e9:9.0f} {median[name] / fl:8.2f} {median[name] / v:8.2f}")
EOF

# --- start-up ----------------------------------------------------------------
# python3 in a round of its own: what its start-up leaves for the kernel to
# clear weighs on the programs that run after it, most on those with the
# most pages to fault in, and would blur the light programs' figures.
echo 1+1 >"$work/one_line"
echo
echo "Start-up: each computing 1+1 (filter modes on empty input), $startup_rounds runs each, in turn"
"$startup" -r "$startup_rounds" \
  /bin/true \
  "$vazez /P 1+1" \
  "$vazez /F" \
  "$floor" \
  "bc -lq <$work/one_line" \
  "calc 1+1"
"$startup" -r "$startup_rounds" /bin/true "$python -c print(1+1)" | tail -n +2
