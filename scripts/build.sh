#!/usr/bin/env bash
# Configures and builds one configuration into build/<config>.
#   scripts/build.sh [config] [app]
#   config: release (default), debug, asan (ASan+UBSan) or tsan.
#   app: only the plug-in and kestrix-capture (no tests, no benchmarks), as the main job needs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
config=${1:-release}
scope=${2:-all}
case "$config" in
  release) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  debug) args=(-DCMAKE_BUILD_TYPE=Debug) ;;
  asan) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRIX_SANITIZE=address) ;;
  tsan) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRIX_SANITIZE=thread) ;;
  *) echo "build.sh: unknown configuration '$config' (release, debug, asan, tsan)" >&2; exit 2 ;;
esac
case "$scope" in
  all) args+=(-DKESTRIX_BUILD_TESTS=ON -DKESTRIX_BUILD_BENCH=ON); targets=() ;;
  app) args+=(-DKESTRIX_BUILD_TESTS=OFF -DKESTRIX_BUILD_BENCH=OFF); targets=(--target kestrix-capture) ;;
  *) echo "build.sh: unknown scope '$scope' (app)" >&2; exit 2 ;;
esac
if command -v ccache >/dev/null 2>&1; then
  args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  # Paths relative to the clone and no working directory in the hash: another clone of the
  # same sources hits the same cache entries.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
fi
cmake -S "$root" -B "$root/build/$config" -G Ninja "${args[@]}" >/dev/null
cmake --build "$root/build/$config" "${targets[@]}"
