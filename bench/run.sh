#!/usr/bin/env bash
# Runs every benchmark against the build in BUILD (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash bench/encoder.sh
bash bench/artwork.sh
