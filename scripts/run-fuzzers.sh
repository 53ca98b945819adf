#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a bounded time.
#
# Each fuzzer starts from the inputs committed in testdata/fuzz/<fuzzer>/, which
# it replays first (a crash on one of them fails the run at once), then explores
# from them with the run's seed: a fresh one each run, printed first, so that
# FUZZ_SEED=N replays a failed run. New inputs go to a scratch corpus made for
# the run and removed after it, so the seed and the committed inputs alone decide
# what a run does. A failing input is kept in FUZZ_BUILD/artifacts/.
#
#   FUZZ_SECONDS  seconds per fuzzer, a positive number (default 60)
#   FUZZ_SEED     libFuzzer's seed, 1..4294967295 (default: a fresh one)
#   FUZZ_BUILD    the fuzz build directory (default build-fuzz)
#   --merge       afterwards, add to testdata/fuzz/<fuzzer>/ the new inputs
#                 that reach code the committed ones do not (then commit them)
#
# The committed inputs were gathered this way from longer runs
# (FUZZ_SECONDS=300 bash scripts/run-fuzzers.sh --merge).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FUZZ_BUILD:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-$(nproc)}
merge=0
case ${1:-} in
  "") ;;
  --merge) merge=1 ;;
  *)
    echo "usage: $0 [--merge]" >&2
    exit 2
    ;;
esac

# libFuzzer takes -max_total_time=0 as "no limit": refuse it and anything that
# is not a count of seconds.
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "FUZZ_SECONDS must be a positive number of seconds, not \"$seconds\"" >&2
  exit 2
fi
# Seed 0 means "pick one" to libFuzzer, which would not be printed: pick it here.
if [ -n "${FUZZ_SEED:-}" ]; then
  seed=$FUZZ_SEED
  if ! [[ $seed =~ ^[0-9]{1,10}$ ]] || [ "$seed" -eq 0 ] || [ "$seed" -gt 4294967295 ]; then
    echo "FUZZ_SEED must be a number in 1..4294967295, not \"$seed\"" >&2
    exit 2
  fi
else
  seed=$(($(od -An -N4 -tu4 /dev/urandom) % 4294967295 + 1))
fi

CC=clang-16 CXX=clang++-16 cmake -S . -B "$build" -DZARVO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzzers -j "$jobs"

shopt -s nullglob
fuzzers=("$build"/fuzz/*)
if [ ${#fuzzers[@]} -eq 0 ]; then
  echo "no fuzzers built"
  exit 0
fi
echo "fuzz seed $seed (replay this run with FUZZ_SEED=$seed)"
mkdir -p "$build/artifacts"
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer")
  committed=testdata/fuzz/$name
  [ "$merge" -eq 1 ] && mkdir -p "$committed"
  corpora=()
  inputs=()
  if [ -d "$committed" ]; then
    corpora=("$committed")
    inputs=("$committed"/*)
  fi
  scratch=$(mktemp -d "$build/corpus-$name.XXXXXX")
  log=$build/$name.log
  rm -f "$build/artifacts/$name-"*
  echo "fuzzing $name for ${seconds}s from ${#inputs[@]} committed inputs"
  if ! "$fuzzer" -seed="$seed" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" "$scratch" "${corpora[@]}" 2>"$log"; then
    tail -n 60 "$log"
    echo "fuzzer $name failed with seed $seed: FUZZ_SEED=$seed FUZZ_SECONDS=$seconds make fuzz replays the run"
    for artifact in "$build/artifacts/$name-"*; do
      echo "the failing input: $artifact (run $fuzzer $artifact)"
    done
    rm -rf "$scratch"
    exit 1
  fi
  grep -E '^stat::number_of_executed_units' "$log" || true
  if [ "$merge" -eq 1 ]; then
    # Edges only (no hit counts), so an input is kept only for code it reaches.
    "$fuzzer" -merge=1 -use_counters=0 "$committed" "$scratch" 2>>"$log" || {
      tail -n 20 "$log"
      echo "merging the new inputs of $name failed"
      rm -rf "$scratch"
      exit 1
    }
    added=("$committed"/*)
    echo "merged: $committed holds ${#added[@]} inputs"
  fi
  rm -rf "$scratch"
done
