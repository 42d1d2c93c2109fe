#!/usr/bin/env bash
# Builds the fuzzers (clang, libFuzzer, ASan+UBSan) into build/fuzz and runs them.
#   scripts/fuzz.sh [target|all] [seconds]     default: all targets, 30 seconds each
# Each target starts from its committed seeds (fuzz/corpus/<target>) plus what earlier runs
# found (build/fuzz/corpus/<target>, not committed). A crash, a sanitizer report, a leak or an
# input running past the time-out fails the run; the input is left in build/fuzz/findings.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-all}
seconds=${2:-30}
build="$root/build/fuzz"

bash "$root/scripts/setup.sh" test
args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
if command -v ccache >/dev/null 2>&1; then
  args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root/fuzz" -B "$build" -G Ninja "${args[@]}" >/dev/null
cmake --build "$build"

targets=()
if [ "$target" = all ]; then
  for dir in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
else
  [ -d "$root/fuzz/corpus/$target" ] || { echo "fuzz.sh: no target '$target'" >&2; exit 2; }
  targets=("$target")
fi

# The dependencies' own defects are suppressed as in the test runs (.ci/lsan.supp says which).
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/.ci/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
mkdir -p "$build/findings"
status=0
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  dict=()
  [ -f "$root/fuzz/dict/$t.dict" ] && dict=(-dict="$root/fuzz/dict/$t.dict")
  echo "== fuzz $t (${seconds} s)"
  if "$build/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$build/findings/$t-" "${dict[@]}" \
      "$build/corpus/$t" "$root/fuzz/corpus/$t" >"$build/$t.log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$t.log" | tail -1)
    echo "fuzz $t: ${runs:-?} executions in ${seconds} s, no finding"
  else
    status=1
    tail -n 60 "$build/$t.log"
    echo "fuzz $t: FINDING (input in $build/findings, log in $build/$t.log)"
  fi
done
exit $status
