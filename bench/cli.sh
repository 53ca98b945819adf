#!/usr/bin/env bash
# The whole program against the ffmpeg command: zarvo-encoder in plain mode
# (standard output not a terminal) encodes a 10-minute 48 kHz stereo 24-bit FLAC
# master with tags and a 1400x1400 cover in standalone mode, side by side with
# the ffmpeg command doing the same encode (same encoder, bit rate, options,
# rate, channels, tags and cover). Prints wall time (hyperfine, mean of RUNS
# runs) and peak memory (/usr/bin/time, maximum resident set size) with their
# ratios program/ffmpeg, the CPU time (user + system) of one run of each, then
# the start-up time of --version and --help.
#
#   BUILD=build RUNS=5 FORMATS="mp3 aac opus" MODES="mono stereo" WORK=CACHE bash bench/cli.sh
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_setup cmd/zarvo-encoder/zarvo-encoder 5 ffmpeg
program=$driver
formats=${FORMATS:-mp3 aac opus}
modes=${MODES:-mono stereo}
bench_episode_inputs

# The flags that give the program the tags of bench_tags.
flags=(--title Pilot --num 42 --artist Brenlow --album Brenlow --date 2024-05
       --comment https://example.org/show --cover "$cover")
program_args() {
  local format=$1 mode=$2 out=$3
  local args=("$program" "$master" "${flags[@]}" --format "$format" --output-path "$out")
  [ "$mode" = stereo ] && args+=(--stereo)
  printf '%q ' "${args[@]}"
}

# Peak memory in KiB and CPU time (user + system) in seconds of one run.
peak_cpu() { /usr/bin/time -f '%M %U %S' "$@" 2>&1 >/dev/null | tail -n 1; }

printf '%-6s %-6s %10s %10s %7s %10s %10s %7s %9s %9s %7s\n' format mode program_s ffmpeg_s ratio \
  program_MB ffmpeg_MB ratio prog_cpu ffm_cpu ratio
for format in $formats; do
  case $format in mp3) ext=.mp3 ;; aac) ext=.m4a ;; opus) ext=.opus ;; esac
  for mode in $modes; do
    out_p=$work/program$ext out_f=$work/ffmpeg$ext
    program_cmd="$(program_args "$format" "$mode" "$out_p") >/dev/null"
    ffmpeg_cmd=$(bench_ffmpeg_args "$format" "$mode" "$out_f")
    json=$work/$format-$mode.json
    hyperfine --style none --warmup 1 --runs "$runs" --export-json "$json" \
      -n program "$program_cmd" -n ffmpeg "$ffmpeg_cmd" >/dev/null
    # shellcheck disable=SC2086
    use_p=$(eval peak_cpu $(program_args "$format" "$mode" "$out_p"))
    # shellcheck disable=SC2086
    use_f=$(eval peak_cpu $ffmpeg_cmd)
    python3 - "$json" "$format" "$mode" "$use_p" "$use_f" <<'PY'
import json, sys
path, fmt, mode, use_p, use_f = sys.argv[1:]
res = {r["command"]: r for r in json.load(open(path))["results"]}
tp, tf = res["program"]["mean"], res["ffmpeg"]["mean"]
kp, up, sp = use_p.split()
kf, uf, sf = use_f.split()
mp, mf = int(kp) / 1024, int(kf) / 1024
cp, cf = float(up) + float(sp), float(uf) + float(sf)
print(f"{fmt:<6} {mode:<6} {tp:10.3f} {tf:10.3f} {tp/tf:7.3f} {mp:10.1f} {mf:10.1f} {mp/mf:7.3f}"
      f" {cp:9.2f} {cf:9.2f} {cp/cf:7.3f}")
PY
  done
done

# Start-up: the banner and the help, no shell in between.
echo
json=$work/startup.json
hyperfine -N --style none --warmup 5 --runs 50 --export-json "$json" \
  -n version "$program --version" -n help "$program --help" >/dev/null
python3 - "$json" <<'PY'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print(f"--{r['command']:<8} {r['mean'] * 1000:7.1f} ms (min {r['min'] * 1000:.1f} ms)")
PY
