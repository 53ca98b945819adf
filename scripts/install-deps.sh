#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests and the benchmarks
# need, when any of them is missing. Runs as root (or through sudo when present).
set -euo pipefail

packages=(
  build-essential cmake pkg-config git python3
  clang-14 clang-16 libclang-rt-16-dev
  libgtest-dev googletest
  libavformat-dev libavcodec-dev libavfilter-dev libavutil-dev libswresample-dev ffmpeg
  libfmt-dev libcli11-dev libyaml-dev libspng-dev zlib1g-dev libturbojpeg0-dev libgif-dev libutf8proc-dev
  hyperfine time imagemagick
  nlohmann-json3-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
