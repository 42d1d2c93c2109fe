#!/usr/bin/env bash
# The whole suite, TSan included, several times in a row on two loaded cores: proves that no
# test depends on how fast a thread runs.
#   bash scripts/stress-ci.sh [iterations] [cores]
#   iterations: 10 by default; cores: a taskset list of two cores, "0,1" by default.
# Each iteration runs every suite in release, every suite under ASan+UBSan and the threaded
# suites under TSan, all held to the two cores (ctest runs two tests at a time there, as on a
# two-core CI machine). Meanwhile busy workers keep every core of the machine busy: two on each
# of the test cores at normal priority, so that the tests get a third of them, and one on every
# other core at the lowest priority (a shared machine's other users keep theirs). The workers
# are started and ended by this script, by their process ids. The first failing iteration ends
# the run; its log stays in build/stress/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
iterations=${1:-10}
cores=${2:-0,1}
case "$iterations" in
  '' | *[!0-9]* | 0) echo "stress-ci.sh: iterations must be a positive number, not '$iterations'" >&2; exit 2 ;;
esac
IFS=, read -r -a testCores <<<"$cores"
if [ ${#testCores[@]} -ne 2 ]; then
  echo "stress-ci.sh: cores must name two cores (\"0,1\"), not '$cores'" >&2
  exit 2
fi
online=$(nproc --all)
for core in "${testCores[@]}"; do
  case "$core" in
    '' | *[!0-9]*) echo "stress-ci.sh: '$core' is not a core number" >&2; exit 2 ;;
  esac
  if [ "$core" -ge "$online" ]; then
    echo "stress-ci.sh: core $core does not exist (cores 0-$((online - 1)))" >&2
    exit 2
  fi
done

logs="$root/build/stress"
mkdir -p "$logs"

# Built first, on the same two cores; the iterations then only run tests.
for config in release asan tsan; do
  taskset -c "$cores" bash "$root/scripts/build.sh" "$config" >"$logs/build-$config.log" 2>&1 || {
    echo "stress-ci.sh: the $config build failed (see $logs/build-$config.log)" >&2
    exit 1
  }
done

workers=()
stop_workers() {
  for pid in "${workers[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${workers[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  workers=()
}
trap stop_workers EXIT
trap 'exit 130' INT TERM

busy() { # core niceness
  taskset -c "$1" nice -n "$2" bash -c 'while :; do :; done' &
  workers+=($!)
}
for ((core = 0; core < online; ++core)); do
  if [ "$core" -eq "${testCores[0]}" ] || [ "$core" -eq "${testCores[1]}" ]; then
    busy "$core" 0
    busy "$core" 0
  else
    busy "$core" 19
  fi
done
echo "stress: ${#workers[@]} busy workers (pids ${workers[*]}); tests on cores $cores"

# As scripts/test.sh runs them, without its setup and build steps.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0
export LSAN_OPTIONS=suppressions=$root/.ci/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/.ci/tsan.supp
suite() { # config [ctest arguments]
  local config=$1
  shift
  (cd "$root/build/$config" && taskset -c "$cores" ctest --output-on-failure --no-tests=error -j 2 "$@")
}

started=$(date +%s)
for ((run = 1; run <= iterations; ++run)); do
  log="$logs/iteration-$run.log"
  : >"$log"
  begun=$(date +%s)
  result=passed
  for stage in "release" "asan" "tsan -L threaded"; do
    # shellcheck disable=SC2086
    if ! suite $stage >>"$log" 2>&1; then
      result="failed in ${stage%% *}"
      break
    fi
  done
  summary=$(grep -E 'tests passed' "$log" | sed -E 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+)/\2 tests, \1 failed/' | paste -sd ';' -)
  echo "stress: iteration $run of $iterations $result in $(($(date +%s) - begun)) s (release; asan; tsan: $summary)"
  if [ "$result" != passed ]; then
    grep -E '\*\*\*(Failed|Timeout|Exception)' "$log" >&2 || true
    echo "stress: see $log" >&2
    exit 1
  fi
done
echo "stress: $iterations of $iterations green in $(($(date +%s) - started)) s on cores $cores with every core busy"
