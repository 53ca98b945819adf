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
bench_setup encoder_bench encoder 5 ffmpeg
formats=${FORMATS:-mp3 aac opus}
modes=${MODES:-mono stereo}

# The inputs are kept in the cache between runs; their names say what they are.
master=$cache/pink-tone-600s-48k-stereo-s32.flac
cover=$cache/testsrc-1400.png
# Pink noise under a tone: closer to speech and music than a bare sine.
bench_input "$master" ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i "anoisesrc=d=600:c=pink:r=48000:a=0.2" \
  -f lavfi -i "sine=frequency=220:sample_rate=48000:duration=600" \
  -filter_complex "[0][1]amix=inputs=2,pan=stereo|c0=c0|c1=0.8*c0" \
  -c:a flac -sample_fmt s32
bench_input "$cover" ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i "testsrc=s=1400x1400" -frames:v 1 -c:v png

tags=(-metadata "title=42: Pilot" -metadata track=42 -metadata artist=Brenlow
      -metadata album=Brenlow -metadata date=2024-05 -metadata comment=https://example.org/show)

# The ffmpeg command for one format and channel mode, writing to $3.
ffmpeg_args() {
  local format=$1 mode=$2 out=$3 ch=1
  [ "$mode" = stereo ] && ch=2
  local args=(ffmpeg -nostdin -hide_banner -loglevel error -y -i "$master")
  case $format in
    mp3)
      local rate=112k; [ "$mode" = stereo ] && rate=192k
      args+=(-i "$cover" -map 0:a -map 1:v -c:v copy -disposition:v attached_pic
             -c:a libmp3lame -b:a $rate -compression_level 3 -cutoff 20500
             -ar 44100 -ac $ch -sample_fmt s16p -id3v2_version 4) ;;
    aac)
      local rate=64k; [ "$mode" = stereo ] && rate=128k
      args+=(-i "$cover" -map 0:a -map 1:v -c:v copy -disposition:v attached_pic
             -c:a aac -b:a $rate -ar 44100 -ac $ch -sample_fmt fltp) ;;
    opus)
      local rate=32k; [ "$mode" = stereo ] && rate=48k
      args+=(-map 0:a -c:a libopus -b:a $rate -vbr on -compression_level 10
             -ar 48000 -ac $ch -sample_fmt flt) ;;
  esac
  args+=("${tags[@]}" "$out")
  printf '%q ' "${args[@]}"
}

peak_kb() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }

printf '%-6s %-6s %10s %10s %7s %10s %10s %7s\n' format mode engine_s ffmpeg_s ratio engine_MB ffmpeg_MB ratio
for format in $formats; do
  case $format in mp3) ext=.mp3 ;; aac) ext=.m4a ;; opus) ext=.opus ;; esac
  for mode in $modes; do
    out_e=$work/engine$ext out_f=$work/ffmpeg$ext
    engine_cmd=$(printf '%q ' "$driver" "$format" "$mode" "$master" "$out_e" "$cover")
    ffmpeg_cmd=$(ffmpeg_args "$format" "$mode" "$out_f")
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
