#!/usr/bin/env bash
# The demo: a three-minute master made with the ffmpeg command, encoded as the
# Hugo episode of the small site in demo/site. It runs on a copy of the site in
# the build directory, so answering "y" at the prompt changes only that copy.
#
#   BUILD=build bash demo/run.sh     (make demo builds first)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
program="$build/cmd/zarvo-encoder/zarvo-encoder"
work="$build/demo"

if [ ! -x "$program" ]; then
  echo "demo: $program is not built; run make demo" >&2
  exit 1
fi

rm -rf "$work"
mkdir -p "$work"
cp -R "$root/demo/site" "$work/site"

# 180 s of stereo: an A in the left channel, the E above it in the right, each
# fading in and out, as 48 kHz 24-bit FLAC.
ffmpeg -nostdin -loglevel error -y \
  -f lavfi -i "sine=frequency=220:duration=180:sample_rate=48000" \
  -f lavfi -i "sine=frequency=330:duration=180:sample_rate=48000" \
  -filter_complex "[0:a][1:a]amerge=inputs=2,volume=0.4,afade=t=in:d=3,afade=t=out:st=176:d=4" \
  -c:a flac -sample_fmt s32 "$work/master.flac"

cd "$work"
echo "demo: in $work"
echo "demo: zarvo-encoder master.flac site/content/episodes/episode-1.md"
echo
status=0
"$program" master.flac site/content/episodes/episode-1.md || status=$?
echo
echo "demo: the episode: $work/BWP1.mp3"
echo "demo: its front matter: $work/site/content/episodes/episode-1.md"
exit "$status"
