#!/usr/bin/env bash
# Sets up the machine, builds and runs the test suites.
#   scripts/test.sh [config] [ctest arguments...]
#   config: release (default), debug, asan (ASan+UBSan) or tsan.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
config=${1:-release}
shift || true
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$config"
cd "$root/build/$config"
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
ctest --output-on-failure --no-tests=error -j "$(nproc)" "$@"
