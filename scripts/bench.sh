#!/usr/bin/env bash
# Installs the tools the benchmarks compare against (and perf, which attributes a recording's
# CPU), builds release, runs every benchmark in one go (about seven minutes) and prints one table
# with every target met or NOT met. Arguments go to kestrix-bench, e.g.
#   bash scripts/bench.sh --benchmark_filter=video/
# Google Benchmark's progress goes to build/release/bench/last-run.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh" bench >&2
bash "$root/scripts/build.sh" release >&2
bin="$root/build/release/bench/kestrix-bench"
log="$root/build/release/bench/last-run.log"
echo "bench: running (progress in $log)..." >&2
if ! "$bin" "$@" 2>"$log"; then
  tail -n 30 "$log" >&2
  exit 1
fi
