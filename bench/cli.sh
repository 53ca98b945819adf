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
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
program=$build/cmd/zarvo-encoder/zarvo-encoder
runs=${RUNS:-5}
formats=${FORMATS:-mp3 aac opus}
modes=${MODES:-mono stereo}
[ -x "$program" ] || { echo "build the program first: cmake --build $build --target zarvo-encoder" >&2; exit 1; }
for tool in ffmpeg hyperfine /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (bash scripts/install-deps.sh --bench)" >&2; exit 1; }
done
cache=${WORK:-${XDG_CACHE_HOME:-$HOME/.cache}/zarvo-bench}
mkdir -p "$cache"
work=$(mktemp -d "${TMPDIR:-/tmp}/zarvo-bench.XXXXXX")
bench_partial=
trap 'rm -rf "$work" ${bench_partial:+"$bench_partial"}' EXIT

# The same inputs as the engine's benchmark, shared through the cache.
master=$cache/pink-tone-600s-48k-stereo-s32.flac
cover=$cache/testsrc-1400.png
bench_input "$master" ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i "anoisesrc=d=600:c=pink:r=48000:a=0.2" \
  -f lavfi -i "sine=frequency=220:sample_rate=48000:duration=600" \
  -filter_complex "[0][1]amix=inputs=2,pan=stereo|c0=c0|c1=0.8*c0" \
  -c:a flac -sample_fmt s32
bench_input "$cover" ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i "testsrc=s=1400x1400" -frames:v 1 -c:v png

# The program's tags for these flags: the title tag carries the number.
flags=(--title Pilot --num 42 --artist Brenlow --album Brenlow --date 2024-05
       --comment https://example.org/show --cover "$cover")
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
    ffmpeg_cmd=$(ffmpeg_args "$format" "$mode" "$out_f")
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
