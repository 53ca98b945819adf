#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a bounded time.
# FUZZ_SECONDS (default 60) is the time per fuzzer; a crash fails the run.
# FUZZ_SEED (default 1) fixes libFuzzer's random seed, so a CI run replays the
# same inputs as every run before it (a run that passed once passes again);
# FUZZ_SEED=0 picks a new seed each time, for exploring.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FUZZ_BUILD:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
seed=${FUZZ_SEED:-1}
jobs=${JOBS:-$(nproc)}

CC=clang-16 CXX=clang++-16 cmake -S . -B "$build" -DZARVO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzzers -j "$jobs"

shopt -s nullglob
fuzzers=("$build"/fuzz/*)
if [ ${#fuzzers[@]} -eq 0 ]; then
  echo "no fuzzers built"
  exit 0
fi
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "testdata/fuzz/$name" ] && seeds=("testdata/fuzz/$name")
  echo "fuzzing $name for ${seconds}s"
  "$fuzzer" -seed="$seed" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/" "$corpus" "${seeds[@]}" 2>"$build/$name.log" || {
    tail -n 60 "$build/$name.log"
    echo "fuzzer $name failed"
    exit 1
  }
  grep -E '^stat::number_of_executed_units' "$build/$name.log" || true
done
