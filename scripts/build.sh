#!/usr/bin/env bash
# Configures and builds one configuration into build/<config>.
#   config: release (default), debug, asan (ASan+UBSan) or tsan.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
config=${1:-release}
case "$config" in
  release) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  debug) args=(-DCMAKE_BUILD_TYPE=Debug) ;;
  asan) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRIX_SANITIZE=address) ;;
  tsan) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRIX_SANITIZE=thread) ;;
  *) echo "build.sh: unknown configuration '$config' (release, debug, asan, tsan)" >&2; exit 2 ;;
esac
if command -v ccache >/dev/null 2>&1; then
  args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$root/build/$config" -G Ninja "${args[@]}" >/dev/null
cmake --build "$root/build/$config"
