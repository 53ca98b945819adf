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
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
program=$build/cmd/zarvo-encoder/zarvo-encoder
runs=${RUNS:-5}
format=${FORMAT:-mp3}
[ -x "$program" ] || { echo "build the program first: cmake --build $build --target zarvo-encoder" >&2; exit 1; }
for tool in ffmpeg tmux /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (bash scripts/install-deps.sh --bench)" >&2; exit 1; }
done
cache=${WORK:-${XDG_CACHE_HOME:-$HOME/.cache}/zarvo-bench}
mkdir -p "$cache"
work=$(mktemp -d "${TMPDIR:-/tmp}/zarvo-bench.XXXXXX")
socket=zarvo-display-bench-$$
bench_partial=
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work" ${bench_partial:+"$bench_partial"}' EXIT

# The same inputs as the program's benchmark, shared through the cache.
master=$cache/pink-tone-600s-48k-stereo-s32.flac
cover=$cache/testsrc-1400.png
bench_input "$master" ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i "anoisesrc=d=600:c=pink:r=48000:a=0.2" \
  -f lavfi -i "sine=frequency=220:sample_rate=48000:duration=600" \
  -filter_complex "[0][1]amix=inputs=2,pan=stereo|c0=c0|c1=0.8*c0" \
  -c:a flac -sample_fmt s32
bench_input "$cover" ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i "testsrc=s=1400x1400" -frames:v 1 -c:v png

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
