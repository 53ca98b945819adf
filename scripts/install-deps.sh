#!/usr/bin/env bash
# Installs the Debian 12 packages that the build and the tests need, when any of
# them is missing; with --bench, also the tools the benchmarks measure with.
# Runs as root (or through sudo when present).
#
#   bash scripts/install-deps.sh [--bench]
set -euo pipefail

packages=(
  build-essential cmake pkg-config python3
  # make check's clang build, the fuzz builds (clang with its libFuzzer and
  # sanitizer runtimes) and the binding generator (clang's JSON dump of the
  # FFmpeg headers) share one clang.
  clang-16 libclang-rt-16-dev
  libgtest-dev
  libavformat-dev libavcodec-dev libavfilter-dev libavutil-dev libswresample-dev
  libfmt-dev libcli11-dev libyaml-dev libspng-dev zlib1g-dev libturbojpeg0-dev libjpeg62-turbo-dev libgif-dev
  libutf8proc-dev nlohmann-json3-dev
  # The tests: ffmpeg and ffprobe make and check media, tmux runs the program
  # in a terminal for the end-to-end tests of its display.
  ffmpeg tmux
)
bench_packages=(hyperfine time imagemagick)

case ${1:-} in
  "") ;;
  --bench) packages+=("${bench_packages[@]}") ;;
  *)
    echo "usage: $0 [--bench]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || {
    echo "missing packages and not root: run as root, or install sudo" >&2
    exit 1
  }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# A mirror caught mid-sync or a network hiccup fails one update now and then:
# try once more before failing the run.
if ! "${sudo[@]}" apt-get update; then
  echo "apt-get update failed; retrying in 15 s" >&2
  sleep 15
  "${sudo[@]}" apt-get update
fi
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
