#!/usr/bin/env bash
# The main job: sets up, builds and shows what the plug-in does on this machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" release
build="$root/build/release"
echo "Plug-in: $build/plugin/libkestrix_dshow.so"
echo "Exported symbols:"
nm -D --defined-only "$build/plugin/libkestrix_dshow.so" | grep -v ' A ' | sed 's/^/  /'
