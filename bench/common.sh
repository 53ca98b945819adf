# Shared set-up of the benchmark scripts, sourced by them:
#   bench_setup DRIVER_TARGET DRIVER_SUBDIR DEFAULT_RUNS TOOL...
# sets root, build, driver, runs and work, and checks that the driver is built
# and the tools are on PATH.
bench_setup() {
  local target=$1 subdir=$2 default_runs=$3
  shift 3
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  build=${BUILD:-$root/build}
  case $build in /*) ;; *) build=$root/$build ;; esac
  driver=$build/bench/$subdir/$target
  runs=${RUNS:-$default_runs}
  work=${WORK:-$(mktemp -d)}
  mkdir -p "$work"
  [ -x "$driver" ] || { echo "build the driver first: cmake --build $build --target $target" >&2; exit 1; }
  local tool
  for tool in "$@" hyperfine /usr/bin/time python3; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
  done
}
