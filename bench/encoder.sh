#!/usr/bin/env bash
# Encoder benchmark: the engine's driver (New, Initialize, Encode) against the
# ffmpeg command doing the same encode (same encoder, bit rate, options, rate,
# channels, tags and cover), on a 10-minute 48 kHz stereo 24-bit FLAC master.
# Prints wall time (hyperfine, mean of RUNS runs) and peak memory
# (/usr/bin/time, maximum resident set size) with their ratios engine/ffmpeg.
#
#   BUILD=build RUNS=5 FORMATS="mp3 aac opus" MODES="mono stereo" WORK=CACHE bash bench/encoder.sh
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_setup bench/encoder/encoder_bench 5 ffmpeg
formats=${FORMATS:-mp3 aac opus}
modes=${MODES:-mono stereo}

bench_episode_inputs

peak_kb() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }

printf '%-6s %-6s %10s %10s %7s %10s %10s %7s\n' format mode engine_s ffmpeg_s ratio engine_MB ffmpeg_MB ratio
for format in $formats; do
  case $format in mp3) ext=.mp3 ;; aac) ext=.m4a ;; opus) ext=.opus ;; esac
  for mode in $modes; do
    out_e=$work/engine$ext out_f=$work/ffmpeg$ext
    engine_cmd=$(printf '%q ' "$driver" "$format" "$mode" "$master" "$out_e" "$cover")
    ffmpeg_cmd=$(bench_ffmpeg_args "$format" "$mode" "$out_f")
    json=$work/$format-$mode.json
    hyperfine --style none --warmup 1 --runs "$runs" --export-json "$json" \
      -n engine "$engine_cmd" -n ffmpeg "$ffmpeg_cmd" >/dev/null
    # shellcheck disable=SC2086
    mem_e=$(eval peak_kb $engine_cmd)
    # shellcheck disable=SC2086
    mem_f=$(eval peak_kb $ffmpeg_cmd)
    python3 - "$json" "$format" "$mode" "$mem_e" "$mem_f" <<'PY'
import json, sys
path, fmt, mode, mem_e, mem_f = sys.argv[1:]
res = {r["command"]: r for r in json.load(open(path))["results"]}
te, tf = res["engine"]["mean"], res["ffmpeg"]["mean"]
me, mf = int(mem_e) / 1024, int(mem_f) / 1024
print(f"{fmt:<6} {mode:<6} {te:10.3f} {tf:10.3f} {te/tf:7.3f} {me:10.1f} {mf:10.1f} {me/mf:7.3f}")
PY
  done
done
