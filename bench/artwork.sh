#!/usr/bin/env bash
# Cover-art benchmark: ScaleCoverArt (the artwork_bench driver: read, decode,
# Catmull-Rom scale, PNG encode, write) against ImageMagick's
#   convert IN -filter Catrom -resize NxN OUT.png
# on a 1000x1000 JPEG (scaled up to 1400) and a 4000x4000 PNG (scaled down to
# 3000). The inputs are plasma fractals made by ImageMagick: noisy, photo-like
# content that compresses about as badly as real cover art.
# Prints wall time (hyperfine, mean of RUNS runs), CPU time and peak memory
# (/usr/bin/time, maximum resident set size) with the ratios ours/ImageMagick.
#
# The memory part scales squares of 8000 and 16000 a side down to 3000: PNG and
# baseline JPEG made by the driver's --make (a smooth colour field under fine
# noise, about as incompressible as a photograph; the 16000 PNG is 700 MB), and
# a progressive 8000 JPEG and an interlaced 8000 PNG (both re-encoded by
# ImageMagick); it prints the wall time and peak memory of each run.
#
#   BUILD=build RUNS=10 WORK=CACHE bash bench/artwork.sh [speed|memory]
set -euo pipefail

part=${1:-all}
source "$(dirname "$0")/common.sh"
bench_setup bench/artwork/artwork_bench 10 convert

# The inputs are kept in the cache between runs.
jpeg=$cache/plasma-1000.jpg
png=$cache/plasma-4000.png
bench_input "$jpeg" convert -size 1000x1000 -seed 7 plasma:fractal -quality 90
bench_input "$png" convert -size 4000x4000 -seed 7 plasma:fractal -depth 8

# "wall_s user_s sys_s peak_kB" of one run.
measure() { /usr/bin/time -f '%e %U %S %M' "$@" 2>&1 >/dev/null | tail -n 1; }

# Big inputs, kept in the cache like the others: "--make FORMAT SIDE PATH".
progressive() { convert "$1" -interlace JPEG -quality 90 "$2"; }
interlaced() { convert "$1" -interlace PNG "$2"; }
memory() {
  local side fmt in
  for side in 8000 16000; do
    for fmt in png jpeg; do bench_input "$cache/big-$side.$fmt" "$driver" --make "$fmt" "$side"; done
  done
  bench_input "$cache/big-prog-8000.jpeg" progressive "$cache/big-8000.jpeg"
  bench_input "$cache/big-interlaced-8000.png" interlaced "$cache/big-8000.png"
  printf '%-22s %9s %9s %9s\n' case file_MB wall_s peak_MB
  for in in "$cache"/big-8000.png "$cache"/big-8000.jpeg "$cache"/big-16000.png "$cache"/big-16000.jpeg \
    "$cache"/big-prog-8000.jpeg "$cache"/big-interlaced-8000.png; do
    read -r wall _ _ peak <<<"$(measure "$driver" "$in" "$work/out.png")"
    python3 -c 'import sys; n, f, w, p = sys.argv[1:]; print(f"{n:<22} {int(f)/1e6:9.1f} {float(w):9.2f} {int(p)/1024:9.1f}")' \
      "$(basename "$in")" "$(stat -c %s "$in")" "$wall" "$peak"
  done
}

if [ "$part" = memory ]; then
  memory
  exit 0
fi

printf '%-14s %9s %9s %7s %9s %9s %7s %9s %9s %7s\n' case ours_s magick_s ratio ours_cpu magick_cpu ratio \
  ours_MB magick_MB ratio
for job in "$jpeg 1400" "$png 3000"; do
  read -r in side <<<"$job"
  name=$(basename "$in" | sed 's/^plasma-//; s/\..*//')-to-$side
  ours=("$driver" "$in" "$work/ours-$side.png")
  magick=(convert "$in" -filter Catrom -resize "${side}x${side}" "$work/magick-$side.png")
  json=$work/$name.json
  hyperfine --style none --warmup 1 --runs "$runs" --export-json "$json" \
    -n ours "$(printf '%q ' "${ours[@]}")" -n magick "$(printf '%q ' "${magick[@]}")" >/dev/null
  read -r _ uo so mo <<<"$(measure "${ours[@]}")"
  read -r _ um sm mm <<<"$(measure "${magick[@]}")"
  python3 - "$json" "$name" "$uo" "$so" "$mo" "$um" "$sm" "$mm" <<'PY'
import json, sys
path, name, uo, so, mo, um, sm, mm = sys.argv[1:]
res = {r["command"]: r for r in json.load(open(path))["results"]}
to, tm = res["ours"]["mean"], res["magick"]["mean"]
co, cm = float(uo) + float(so), float(um) + float(sm)
mo, mm = int(mo) / 1024, int(mm) / 1024
print(f"{name:<14} {to:9.3f} {tm:9.3f} {to/tm:7.3f} {co:9.2f} {cm:9.2f} {co/cm:7.3f} {mo:9.1f} {mm:9.1f} {mo/mm:7.3f}")
PY
done
[ "$part" = speed ] || memory
