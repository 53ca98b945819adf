# Shared set-up of the benchmark scripts, sourced by them:
#   bench_setup EXECUTABLE DEFAULT_RUNS TOOL...
# sets root, build, driver (EXECUTABLE, a path inside the build folder), runs,
# cache and work, and checks that the driver is built and the tools are on PATH.
#
# The inputs (a 126 MB master, large pictures) are made once into cache, which
# is WORK or ${XDG_CACHE_HOME:-~/.cache}/zarvo-bench, and reused by every later
# run. Outputs and measurements go to work, a temporary folder removed on exit.
bench_setup() {
  local executable=$1 default_runs=$2
  shift 2
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  build=${BUILD:-$root/build}
  case $build in /*) ;; *) build=$root/$build ;; esac
  driver=$build/$executable
  runs=${RUNS:-$default_runs}
  [ -x "$driver" ] || { echo "build it first: cmake --build $build --target $(basename "$executable")" >&2; exit 1; }
  local tool
  for tool in "$@" hyperfine /usr/bin/time python3; do
    command -v "$tool" >/dev/null || { echo "missing: $tool (bash scripts/install-deps.sh --bench)" >&2; exit 1; }
  done
  cache=${WORK:-${XDG_CACHE_HOME:-$HOME/.cache}/zarvo-bench}
  mkdir -p "$cache"
  work=$(mktemp -d "${TMPDIR:-/tmp}/zarvo-bench.XXXXXX")
  bench_partial=
  trap 'rm -rf "$work" ${bench_partial:+"$bench_partial"}' EXIT
}

# bench_input FILE COMMAND...: makes the input FILE with COMMAND, which takes
# the path to write as its last argument, unless FILE is already there. The
# command writes beside FILE under a temporary name (same extension, so the
# tools pick the same format) renamed to FILE once complete: an interrupted run
# leaves no truncated input for the next run to reuse.
bench_input() {
  local file=$1
  shift
  [ -f "$file" ] && return 0
  bench_partial=$(dirname "$file")/.partial-$$-$(basename "$file")
  "$@" "$bench_partial" || { echo "could not make $file" >&2; exit 1; }
  mv -f "$bench_partial" "$file"
  bench_partial=
}

# bench_episode_inputs: makes (once, into the cache) and names the episode
# benchmarks' inputs: master, a 10-minute 48 kHz stereo 24-bit FLAC of pink
# noise under a tone (closer to speech and music than a bare sine), and cover,
# a 1400x1400 PNG.
bench_episode_inputs() {
  master=$cache/pink-tone-600s-48k-stereo-s32.flac
  cover=$cache/testsrc-1400.png
  bench_input "$master" ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "anoisesrc=d=600:c=pink:r=48000:a=0.2" \
    -f lavfi -i "sine=frequency=220:sample_rate=48000:duration=600" \
    -filter_complex "[0][1]amix=inputs=2,pan=stereo|c0=c0|c1=0.8*c0" \
    -c:a flac -sample_fmt s32
  bench_input "$cover" ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc=s=1400x1400" -frames:v 1 -c:v png
}

# The episode's tags as the ffmpeg command writes them (the title tag carries
# the number, as the program writes it).
bench_tags=(-metadata "title=42: Pilot" -metadata track=42 -metadata artist=Brenlow
            -metadata album=Brenlow -metadata date=2024-05 -metadata comment=https://example.org/show)

# bench_ffmpeg_args FORMAT MODE OUT: the ffmpeg command that does the program's
# encode of master (same encoder, bit rate, options, rate, channels, tags and
# cover) for one format and channel mode, writing to OUT; printed quoted.
bench_ffmpeg_args() {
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
  args+=("${bench_tags[@]}" "$out")
  printf '%q ' "${args[@]}"
}
