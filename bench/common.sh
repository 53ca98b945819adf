# Shared set-up of the benchmark scripts, sourced by them:
#   bench_setup DRIVER_TARGET DRIVER_SUBDIR DEFAULT_RUNS TOOL...
# sets root, build, driver, runs, cache and work, and checks that the driver is
# built and the tools are on PATH.
#
# The inputs (a 126 MB master, large pictures) are made once into cache, which
# is WORK or ${XDG_CACHE_HOME:-~/.cache}/zarvo-bench, and reused by every later
# run. Outputs and measurements go to work, a temporary folder removed on exit.
bench_setup() {
  local target=$1 subdir=$2 default_runs=$3
  shift 3
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  build=${BUILD:-$root/build}
  case $build in /*) ;; *) build=$root/$build ;; esac
  driver=$build/bench/$subdir/$target
  runs=${RUNS:-$default_runs}
  [ -x "$driver" ] || { echo "build the driver first: cmake --build $build --target $target" >&2; exit 1; }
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
