#!/usr/bin/env bash
# Sets up the machine, builds and runs the test suites.
#   scripts/test.sh [config] [ctest arguments...]
#   config: release (default), debug, asan (ASan+UBSan) or tsan.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
config=${1:-release}
shift || true
bash "$root/scripts/setup.sh" test
bash "$root/scripts/build.sh" "$config"
cd "$root/build/$config"
# Suppressions cover defects inside dependencies only; each is explained in its file.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/.ci/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$root/.ci/tsan.supp}
ctest --output-on-failure --no-tests=error -j "$(nproc)" "$@"
