#!/usr/bin/env bash
# Throughput of filter mode against bc -l, python3 and the floor program
# (bench/floor.c), on the same 200,000 lines written in each one's syntax.
#
#   bench/compare.sh [build-dir]        (default build/default)
#
# Environment: LINES_COUNT (default 200000), REPS (default 7, at least 5),
# SEED (default 1998).
#
# The lines are drawn from templates that all four can compute without error;
# each line has one form per program:
#   calculator               bc -l                      python3
#   a+b*c-d/e                the same                   the same
#   (a+b)*(c-d)/e            the same                   the same
#   a^k (k = 2..4)           a^k (integer power only)   a**k
#   SIN(x) COS(x) ATAN(x)    s(x) c(x) a(x)             sin(x) cos(x) atan(x)
#   LN(x) EXP(x) SQR(x)      l(x) e(x) sqrt(x)          log(x) exp(x) sqrt(x)
#   P=Q/b+a                  (p=q/b+a)                  (P:=Q/b+a)
#                            (bracketed so that bc prints it, as the
#                            calculator and python do)
#   0x1F, &HFF               31, 255                    0x1F, 0xFF
#   1,234,567.5              1234567.5                  1234567.5
# Radians only (bc has no degree mode); no \ or MOD, which bc's scaled
# division and % do not match. bc runs with scale=20 and unsplit output lines.
# The python program echoes each line, evals it and prints the result as the
# calculator does ("%.16G", three-digit exponent, 40 columns); bc prints only
# the results. The floor program echoes the calculator's lines and prints
# their first number.
#
# Each round runs all four, one after another, on the same input; the table
# shows the median wall time (monotonic clock) over REPS rounds, output to
# /dev/null.
set -euo pipefail

build_dir=${1:-build/default}
lines_count=${LINES_COUNT:-200000}
reps=${REPS:-7}
seed=${SEED:-1998}

vazez=$build_dir/vazez
floor=$build_dir/bench/vazez_floor
for program in "$vazez" "$floor"; do
  if [[ ! -x $program ]]; then
    echo "compare.sh: $program not found; build first (cmake --build --preset default)" >&2
    exit 1
  fi
done
for tool in bc python3; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool not found" >&2; exit 1; }
done
if ((reps < 5)); then
  echo "compare.sh: REPS must be at least 5" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- the lines -------------------------------------------------------------
python3 - "$work" "$lines_count" "$seed" <<'EOF'
import random
import sys

work, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(seed)


def number(low, high, places=None):
    places = rng.choice((0, 1, 2, 3)) if places is None else places
    return f"{rng.uniform(low, high):.{places}f}"


def same(text):
    return text, text, text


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
    return f"{a}^{k}+{b}", f"{a}^{k}+{b}", f"{a}**{k}+{b}"


def circular():
    x, y, z = number(0, 6.3, 3), number(0, 6.3, 3), number(-20, 20, 2)
    return (f"SIN({x})+COS({y})*ATAN({z})",
            f"s({x})+c({y})*a({z})",
            f"sin({x})+cos({y})*atan({z})")


def exponential():
    x, y, z = number(0.01, 1000, 3), number(-10, 10, 3), number(0, 10000, 2)
    return (f"LN({x})+EXP({y})-SQR({z})",
            f"l({x})+e({y})-sqrt({z})",
            f"log({x})+exp({y})-sqrt({z})")


def assignment():
    target = rng.choice("PQRXY")
    a, b = number(0.1, 99), number(2, 9)
    source = rng.choice("PQRXY")
    # Divided, so that the values stay bounded however the lines chain.
    return (f"{target}={source}/{b}+{a}",
            f"({target.lower()}={source.lower()}/{b}+{a})",
            f"({target}:={source}/{b}+{a})")


def hexadecimal():
    a, b, c = (rng.randint(0, 0xFFFF) for _ in range(3))
    k = rng.randint(2, 9)
    return (f"0x{a:X}+&H{b:X}*{k}-0x{c:x}",
            f"{a}+{b}*{k}-{c}",
            f"0x{a:X}+0x{b:X}*{k}-0x{c:x}")


def commas():
    a = rng.randint(1000, 99_999_999)
    b = rng.randint(1000, 9_999_999)
    fa, fb = number(0, 1, 2)[1:], number(0, 1, 1)[1:]
    return (f"{a:,}{fa}-{b:,}{fb}*2",
            f"{a}{fa}-{b}{fb}*2",
            f"{a}{fa}-{b}{fb}*2")


templates = (arithmetic, brackets, power, circular, exponential, assignment, hexadecimal, commas)

# Every variable the assignments read has a value from the start.
rows = [(f"{v}={i + 1}", f"({v.lower()}={i + 1})", f"({v}:={i + 1})") for i, v in enumerate("PQRXY")]
while len(rows) < count:
    rows.append(rng.choice(templates)())

with open(f"{work}/lines.vz", "w") as vz, open(f"{work}/lines.bc", "w") as bc, \
        open(f"{work}/lines.py", "w") as py:
    bc.write("scale=20\n")
    for v, b, p in rows:
        vz.write(v + "\n")
        bc.write(b + "\n")
        py.write(p + "\n")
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

# --- one checked run of each, then the rounds ------------------------------
BC_LINE_LENGTH=0 python3 - "$work" "$vazez" "$floor" "$reps" <<'EOF'
import os
import statistics
import subprocess
import sys
import time

work, vazez, floor, reps = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
programs = [
    ("vazez /F", [vazez, "/F"], "lines.vz"),
    ("bc -l", ["bc", "-lq"], "lines.bc"),
    ("python3", [sys.executable, f"{work}/evaluate.py"], "lines.py"),
    ("floor", [floor], "lines.vz"),
]
# No options from the user's environment, no state from an earlier run.
environment = {k: v for k, v in os.environ.items() if k not in ("VAZEZ", "BC_ENV_ARGS")}

with open(f"{work}/lines.vz") as f:
    count = sum(1 for _ in f)

# Every program must get through every line: an error message in place of a
# result would make the comparison meaningless.
for name, command, source in programs:
    with open(f"{work}/{source}") as stdin:
        out = subprocess.run(command, stdin=stdin, capture_output=True, text=True,
                             env=environment, check=True).stdout.splitlines()
    results = out[1::2] if name != "bc -l" else out
    if name == "vazez /F":
        results = out[3::2]  # after the title and copyright lines
    bad = 0
    for r in results:
        try:
            float(r)
        except ValueError:
            bad += 1
    if len(results) != count or bad:
        sys.exit(f"compare.sh: {name} gave {len(results)} results for {count} lines, {bad} not numbers")

times = {name: [] for name, _, _ in programs}
with open(os.devnull, "w") as null:
    for _ in range(reps):
        for name, command, source in programs:
            with open(f"{work}/{source}") as stdin:
                start = time.monotonic()
                subprocess.run(command, stdin=stdin, stdout=null, env=environment, check=True)
                times[name].append(time.monotonic() - start)

median = {name: statistics.median(t) for name, t in times.items()}
print(f"{count} lines, median of {reps} rounds, seconds (min..max)")
for name, _, _ in programs:
    t = times[name]
    print(f"  {name:<10} {median[name]:9.3f}   ({min(t):.3f}..{max(t):.3f})"
          f"   {median[name] / count * 1e9:9.0f} ns/line")
v = median["vazez /F"]
print(f"  vazez/floor  {v / median['floor']:7.2f}")
print(f"  bc/vazez     {median['bc -l'] / v:7.2f}")
print(f"  python/vazez {median['python3'] / v:7.2f}")
print(f"  bc/floor     {median['bc -l'] / median['floor']:7.2f}")
print(f"  python/floor {median['python3'] / median['floor']:7.2f}")
EOF
