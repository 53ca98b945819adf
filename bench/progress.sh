#!/usr/bin/env bash
# What the progress path costs, in one sitting, every pair of commands run
# interleaved (ABAB...) RUNS times (at least 7), by bench/progress.py:
#
#  1. The display: zarvo-encoder interactively on a pseudo-terminal (100x40,
#     drawn at 60 frames a second) against plain mode (standard output a
#     file), on the 10-minute master and on a 3-hour master of silence, which
#     decodes several hundred times faster than real time and so makes the
#     most progress reports a second. CPU time (user + system) and wall time,
#     with the tail after the encode (the bar's settle, when interactive)
#     measured and taken out.
#  2. Plain mode against the ffmpeg command doing the same encode (cli.sh's
#     commands), for each format in FORMATS and mode in MODES: wall time, peak
#     memory and CPU time.
#
# Prints Markdown tables to paste into bench/README.md, and the load average
# before and after.
#
#   BUILD=build RUNS=7 FORMAT=mp3 FORMATS="mp3 aac opus" MODES=mono PARTS="display ffmpeg" \
#     WORK=CACHE bash bench/progress.sh
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_setup cmd/zarvo-encoder/zarvo-encoder 7 ffmpeg
program=$driver
format=${FORMAT:-mp3}
formats=${FORMATS:-mp3 aac opus}
modes=${MODES:-mono}
parts=${PARTS:-display ffmpeg}
ffmpeg=$(command -v ffmpeg)
bench_episode_inputs
# Three hours of digital silence, 48 kHz stereo 24-bit FLAC (about 2 MB).
silence=$cache/silence-10800s-48k-stereo-s32.flac
bench_input "$silence" ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i "anullsrc=r=48000:cl=stereo" -t 10800 -c:a flac -sample_fmt s32

ext() { case $1 in aac) echo m4a ;; *) echo "$1" ;; esac; }

# program_argv MASTER FORMAT MODE OUT: the program's command as a JSON array,
# with the tags and cover of cli.sh.
program_argv() {
  local args=("$program" "$1" --title Pilot --num 42 --artist Brenlow --album Brenlow --date 2024-05
              --comment https://example.org/show --cover "$cover" --format "$2" --output-path "$4")
  [ "$3" = stereo ] && args+=(--stereo)
  python3 -c 'import json, sys; print(json.dumps(sys.argv[1:]))' "${args[@]}"
}

# ffmpeg_argv FORMAT MODE OUT: bench_ffmpeg_args as a JSON array.
ffmpeg_argv() {
  eval "local args=($(bench_ffmpeg_args "$1" "$2" "$3"))"
  args[0]=$ffmpeg
  python3 -c 'import json, sys; print(json.dumps(sys.argv[1:]))' "${args[@]}"
}

groups=()
if [[ " $parts " == *" display "* ]]; then
  for m in "10 min:$master" "3 h silence:$silence"; do
    name=${m%%:*} file=${m#*:} out=$work/display/episode.$(ext "$format")
    groups+=("{\"name\": \"$format $name\", \"kind\": \"display\",
      \"a\": {\"argv\": $(program_argv "$file" "$format" mono "$out"), \"tty\": true, \"out\": \"$work/display\"},
      \"b\": {\"argv\": $(program_argv "$file" "$format" mono "$out"), \"tty\": false, \"out\": \"$work/display\"}}")
  done
fi
if [[ " $parts " == *" ffmpeg "* ]]; then
  for f in $formats; do
    for mode in $modes; do
      groups+=("{\"name\": \"$f $mode\", \"kind\": \"ffmpeg\",
        \"a\": {\"argv\": $(program_argv "$master" "$f" "$mode" "$work/program/episode.$(ext "$f")"),
                \"tty\": false, \"out\": \"$work/program\"},
        \"b\": {\"argv\": $(ffmpeg_argv "$f" "$mode" "$work/ffmpeg/episode.$(ext "$f")"),
                \"tty\": false, \"out\": \"$work/ffmpeg\"}}")
    done
  done
fi
(IFS=,; echo "{\"runs\": $runs, \"groups\": [${groups[*]}]}") >"$work/plan.json"

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
python3 "$(dirname "$0")/progress.py" "$work/plan.json" "$work/run.log"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
