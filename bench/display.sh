#!/usr/bin/env bash
# What the progress display costs the encode: the same 10-minute encode run by
# zarvo-encoder in plain mode (standard output a file: no display, no keys) and
# interactively under tmux (a 100x40 terminal, the display drawn at 60 frames a
# second), RUNS times each, alternating. Prints the mean wall time and CPU time
# (user + system, from /usr/bin/time) of each mode and the interactive/plain
# ratios. The interactive wall time includes the bar's settle after the encode
# (at most 500 ms), which the plain mode does not have.
#
#   BUILD=build RUNS=5 FORMAT=mp3 WORK=CACHE bash bench/display.sh
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_setup cmd/zarvo-encoder/zarvo-encoder 5 tmux
program=$driver
format=${FORMAT:-mp3}
socket=zarvo-display-bench-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work" ${bench_partial:+"$bench_partial"}' EXIT

bench_episode_inputs

cmd=$(printf '%q ' "$program" "$master" --title Pilot --num 42 --cover "$cover" \
  --format "$format" --output-path "$work/episode.$([ "$format" = aac ] && echo m4a || echo "$format")")

tmux -L "$socket" new-session -d -s bench -x 100 -y 40

for ((i = 1; i <= runs; i++)); do
  /usr/bin/time -o "$work/plain-$i" -f '%e %U %S' bash -c "$cmd" >"$work/plain-out" 2>&1 </dev/null
  # The pane's shell runs the program on the terminal and signals when done.
  tmux -L "$socket" send-keys -t bench \
    "/usr/bin/time -o $work/tty-$i -f '%e %U %S' $cmd; tmux -L $socket wait-for -S run-$i" Enter
  tmux -L "$socket" wait-for "run-$i"
done

python3 - "$work" "$runs" <<'PY'
import sys
work, runs = sys.argv[1], int(sys.argv[2])
def mean(mode):
    rows = [list(map(float, open(f"{work}/{mode}-{i}").read().split()[-3:])) for i in range(1, runs + 1)]
    wall = sum(r[0] for r in rows) / runs
    cpu = sum(r[1] + r[2] for r in rows) / runs
    return wall, cpu
pw, pc = mean("plain")
tw, tc = mean("tty")
print(f"{'mode':<12} {'wall s':>8} {'cpu s':>8}")
print(f"{'plain':<12} {pw:8.3f} {pc:8.3f}")
print(f"{'interactive':<12} {tw:8.3f} {tc:8.3f}")
print(f"ratio interactive/plain: wall {tw / pw:.3f}, cpu {tc / pc:.3f} ({runs} runs each)")
PY
