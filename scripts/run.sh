#!/usr/bin/env bash
# The main job: sets up and builds what it runs (the plug-in and kestrix-capture), then records three seconds from the emulated camera and
# microphone through the plug-in, with a snapshot beside the recording.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" release app
tool="$root/build/release/bin/kestrix-capture"
out="$root/out"
mkdir -p "$out"

"$tool" devices
echo
# -y: each run replaces what the last one wrote there.
"$tool" record -y --output "$out/capture.mkv" --seconds 3
"$tool" snapshot -y --output "$out/snapshot.png"
echo
echo "Recording: $out/capture.mkv   (play it with: ffplay $out/capture.mkv)"
echo "Snapshot:  $out/snapshot.png"
