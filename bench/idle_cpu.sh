#!/usr/bin/env bash
# Window mode at rest and at a key press, in a real terminal: vazez runs in a
# detached tmux pane of its own server (80 x 25).
#
#   bench/idle_cpu.sh [build-dir]        (default build/default)
#
# Environment: IDLE_SECONDS (default 20), KEYS (default 20, at most 40: one
# line of the window).
#
# Idle: with the window open and the cursor blinking, the processor time the
# process used (utime + stime of /proc/PID/stat) over IDLE_SECONDS of wall
# time, as a percentage of one core; also its wake-ups a second (voluntary
# context switches) and the tmux server's share over the same time.
# Goal: under 1% of one core.
#
# Key latency: KEYS digits typed one at a time, each at a random moment of
# the frame; for each, the time from just before `tmux send-keys` until
# `tmux capture-pane` first shows it in the window's input line. What this
# measures includes tmux: the send-keys client, the server passing the key
# on and reading the redraw back, and the capture-pane clients polling, each
# a process start. That overhead is measured alone too (send-keys of nothing
# and one capture-pane) and printed beside it. Then the program's own part,
# without tmux (needs python3): vazez on a pseudo-terminal of this script's
# own, the time from writing a digit to the terminal until the program has
# written it back as text. Goal: the key on screen within one frame (17.7 ms
# at 56.4 frames a second), plus tmux's own part where tmux is between.
set -euo pipefail

build_dir=${1:-build/default}
idle_seconds=${IDLE_SECONDS:-20}
keys=${KEYS:-20}
vazez=$build_dir/vazez

if [[ ! -x $vazez ]]; then
  echo "idle_cpu.sh: $vazez not found; build first (cmake --build --preset default)" >&2
  exit 1
fi
command -v tmux >/dev/null || { echo "idle_cpu.sh: tmux not found" >&2; exit 1; }
if ((keys < 1 || keys > 40)); then
  echo "idle_cpu.sh: KEYS must be 1 to 40" >&2
  exit 1
fi
vazez=$(cd "$(dirname "$vazez")" && pwd)/$(basename "$vazez")

work=$(mktemp -d)
socket=$work/tmux
t() { tmux -S "$socket" "$@"; }
trap 't kill-server 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/data"

# Microseconds of wall-clock time (bash's EPOCHREALTIME).
now_us() { local t=${EPOCHREALTIME/./}; echo $((10#$t)); }

# Waits up to 10 s until the pane's window input line shows $1.
wait_for_line() {
  local deadline=$(($(now_us) + 10000000))
  until [[ $(t capture-pane -p -t vz -S 4 -E 4) == *"$1"* ]]; do
    (($(now_us) < deadline)) || { echo "idle_cpu.sh: timed out waiting for '$1'" >&2; t capture-pane -p -t vz >&2; exit 1; }
  done
}

# The pane's process is vazez itself.
t -f /dev/null new-session -d -s vz -x 80 -y 25 \
  "cd '$work' && exec env -u VAZEZ HOME='$work/home' XDG_DATA_HOME='$work/data' LC_ALL=C.UTF-8 '$vazez' /NE"
pid=$(t display -p -t vz '#{pane_pid}')
server=$(t display -p '#{pid}')
deadline=$(($(now_us) + 10000000))
until [[ $(t capture-pane -p -t vz) == *"VAZEZ ver"* ]]; do
  (($(now_us) < deadline)) || { echo "idle_cpu.sh: the window did not open" >&2; exit 1; }
  sleep 0.01
done
sleep 1  # past the start

# utime + stime: fields 14 and 15, the 12th and 13th after the name in brackets.
ticks() { local s f; s=$(<"/proc/$1/stat"); read -ra f <<<"${s##*) }"; echo $((f[11] + f[12])); }
switches() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }
hz=$(getconf CLK_TCK)

# --- idle --------------------------------------------------------------------
start_us=$(now_us)
start_ticks=$(ticks "$pid")
start_server=$(ticks "$server")
start_switches=$(switches "$pid")
sleep "$idle_seconds"
end_us=$(now_us)
end_ticks=$(ticks "$pid")
end_server=$(ticks "$server")
end_switches=$(switches "$pid")

awk -v us=$((end_us - start_us)) -v cpu=$((end_ticks - start_ticks)) -v srv=$((end_server - start_server)) \
  -v sw=$((end_switches - start_switches)) -v hz="$hz" 'BEGIN {
  wall = us / 1e6
  printf "idle, %.1f s with the window open:\n", wall
  printf "  vazez        %.2f%% of one core (%.2f s of processor time, %d ticks of %.0f ms), %.1f wake-ups a second\n",
         100 * cpu / hz / wall, cpu / hz, cpu, 1000 / hz, sw / wall
  printf "  tmux server  %.2f%% of one core\n", 100 * srv / hz / wall
  printf "  goal: under 1%% of one core\n"
}'

# --- key latency -------------------------------------------------------------
median() { sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f", m / 1000 }'; }
maximum() { sort -n | tail -1 | awk '{ printf "%.1f", $1 / 1000 }'; }

typed=""
latencies=()
for ((i = 0; i < keys; i++)); do
  sleep "0.$((100 + RANDOM % 100))"  # a random phase of the frame
  digit=$(((i + 1) % 10))
  typed+=$digit
  before=$(now_us)
  t send-keys -t vz -l "$digit"
  wait_for_line " $typed "
  latencies+=($(($(now_us) - before)))
done

overhead=()
for ((i = 0; i < keys; i++)); do
  before=$(now_us)
  t send-keys -t vz -l ""
  t capture-pane -p -t vz -S 4 -E 4 >/dev/null
  overhead+=($(($(now_us) - before)))
done
t send-keys -t vz Escape

echo "key latency, $keys keys (send-keys until capture-pane shows the key, tmux included):"
echo "  median $(printf '%s\n' "${latencies[@]}" | median) ms, longest $(printf '%s\n' "${latencies[@]}" | maximum) ms"
echo "  tmux alone (send-keys and one capture-pane, nothing to draw): median $(printf '%s\n' "${overhead[@]}" | median) ms"

if command -v python3 >/dev/null; then
  python3 - "$vazez" "$keys" "$work" <<'EOF'
import fcntl, os, random, re, select, statistics, struct, subprocess, sys, termios, time

vazez, keys, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
master, slave = os.openpty()
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
env = {k: v for k, v in os.environ.items() if k not in ("VAZEZ", "TMUX", "TMUX_PANE")}
env.update(TERM="xterm-256color", LC_ALL="C.UTF-8", HOME=f"{work}/home", XDG_DATA_HOME=f"{work}/data")
program = subprocess.Popen([vazez, "/NE"], stdin=slave, stdout=slave, stderr=slave, env=env, start_new_session=True)
os.close(slave)


def read_for(seconds):
    out, end = b"", time.monotonic() + seconds
    while (left := end - time.monotonic()) > 0:
        if select.select([master], [], [], left)[0]:
            out += os.read(master, 65536)
    return out


# The program asks for the terminal's attributes at start: answered as a
# terminal without the kitty keyboard protocol would.
if b"\x1b[c" in read_for(0.2):
    os.write(master, b"\x1b[?62c")
read_for(1.0)
control = re.compile(rb"\x1b(\[[0-?]*[ -/]*[@-~]|[()][0-9A-Za-z]|[=>78])")
latencies = []
for i in range(keys):
    read_for(0.1 + random.random() * 0.1)  # a random phase of the frame
    digit = str((i + 1) % 10).encode()
    before = time.monotonic()
    os.write(master, digit)
    written = b""
    while digit not in control.sub(b"", written):
        if not select.select([master], [], [], 5)[0]:
            sys.exit("idle_cpu.sh: the key did not come back")
        written += os.read(master, 65536)
    latencies.append((time.monotonic() - before) * 1000)
os.write(master, b"\x1b")
program.wait(timeout=5)
print(f"  without tmux (a pseudo-terminal of its own): median {statistics.median(latencies):.1f} ms, "
      f"longest {max(latencies):.1f} ms")
EOF
fi
echo "  goal: within one frame, 17.7 ms, besides tmux's own part"
