#!/usr/bin/env bash
# The plug-in and kestrix-capture as Windows programs under Wine: the dependencies cross-built
# (windows/build-deps.sh, cached), the Windows build, a fresh Wine prefix with the virtual camera
# and microphone (windows/vcam) registered, then devices, record, snapshot and settings through
# Wine's DirectShow and FFmpeg's real dshow input. The devices are compared with what the Linux
# tool reports over the same description (windows/vcam/devices.json) on the emulated machine.
# See docs/windows.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
fail() { echo "windows-e2e: $*" >&2; exit 1; }

bash scripts/setup.sh windows
start=$SECONDS
mkdir -p build
bash windows/build-deps.sh >build/windows-deps.log || { cat build/windows-deps.log; fail "the dependency build failed"; }
cat build/windows-deps.log
prefix=$(sed -n 's/^build-deps: done.*; prefix //p' build/windows-deps.log)
[ -d "$prefix/bin" ] || fail "the dependency build named no prefix"

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=1
out=$root/build/windows
toolchain=$root/windows/toolchain-mingw64.cmake
cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKESTRIX_WINDOWS_PREFIX="$prefix" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-6}"
cmake -S windows/vcam -B "$out-vcam" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out-vcam"
echo "windows-e2e: built in $((SECONDS - start)) s"

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
[ -x "$wine" ] || fail "wine64 missing; run scripts/setup.sh windows"
run=$root/build/windows-e2e
rm -rf "$run" && mkdir -p "$run"
export WINEPREFIX=$run/prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
winpath() { echo "Z:${1//\//\\}"; }
export WINEPATH="$(winpath "$prefix/bin")"
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT
"$wine" wineboot -i >/dev/null 2>&1
"$wine" regsvr32 /s "$(winpath "$out-vcam/kestrix_vcam.dll")" || fail "regsvr32 could not register the virtual devices"

tool() { "$wine" "$out/bin/kestrix-capture.exe" "$@" 2> >(grep -v '^ALSA lib' >&2); }

echo "== exports"
for dll in "$out/bin/kestrix_dshow.dll" "$out-vcam/kestrix_vcam.dll"; do
  echo "$(basename "$dll"):"
  x86_64-w64-mingw32-objdump -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed '1d;/^$/d;s/^/  /'
done

echo "== devices"
tool devices --json >"$run/devices.json" || fail "devices failed"
cat "$run/devices.json"
linux=$root/build/release/bin/kestrix-capture
if [ -x "$linux" ]; then
  "$linux" devices --json --profile windows/vcam/devices.json >"$run/devices-emulated.json"
else
  echo "windows-e2e: no Linux build (build/release); the comparison with the emulation is left out" >&2
fi

echo "== record"
# YUY2 at a size the lossless encoder keeps up with on a loaded machine, as the Linux tool test.
tool record --seconds 3 --json --video-format 640x480 --output "$(winpath "$run/take.mkv")" >"$run/record.json" ||
  fail "record failed"
cat "$run/record.json"
ffprobe -v error -count_frames -show_streams -of json "$run/take.mkv" >"$run/take.json"
echo "== record (MJPG)"
tool record --seconds 1 --json --video-format 1280x720 --output "$(winpath "$run/mjpg.mkv")" >"$run/record-mjpg.json" ||
  fail "record of the MJPG format failed"
cat "$run/record-mjpg.json"
ffprobe -v error -count_frames -show_streams -of json "$run/mjpg.mkv" >"$run/mjpg.json"

echo "== snapshot"
tool snapshot --video-format 640x480 --output "$(winpath "$run/snapshot.png")" || fail "snapshot failed"
ffprobe -v error -show_streams -of json "$run/snapshot.png" >"$run/snapshot.json"

echo "== settings"
tool settings 0 >"$run/settings.txt" || fail "settings failed"
cat "$run/settings.txt"

echo "== checks"
python3 - "$run" <<'PY'
import json, os, sys
run = sys.argv[1]
failed = []
passed = []
def check(what, ok):
    print(("ok    " if ok else "FAIL  ") + what)
    (passed if ok else failed).append(what)
def load(name):
    with open(os.path.join(run, name)) as f:
        return json.load(f)

devices = {d["name"]: d for d in load("devices.json")["devices"]}
camera = devices.get("Kestrix Virtual Camera")
microphone = devices.get("Kestrix Virtual Microphone")
check("the virtual camera and microphone are listed", camera is not None and microphone is not None)
if camera and microphone:
    sizes = [(s["width"], s["height"]) for s in camera["settings"]]
    check("camera sizes 1280x720, 640x480, 320x240: %s" % sizes, sizes == [(1280, 720), (640, 480), (320, 240)])
    rates = camera["settings"][1]["frame_rates"]
    check("640x480 offers the driver's 30 and 15 fps and the common rates between",
          all(r in rates for r in ("10000000/333333", "5000000/333333", "30/1", "25/1")))
    check("camera's property page listed as filter settings",
          [s["kind"] for s in camera["system_settings"]] == ["filter"])
    audio = [(s["channels"], s["sample_rate"], s["layout"]) for s in microphone["settings"]]
    check("microphone formats: %s" % audio, audio == [(2, 48000, "stereo"), (1, 44100, "mono")])
if os.path.exists(os.path.join(run, "devices-emulated.json")):
    emulated = {d["name"]: d for d in load("devices-emulated.json")["devices"]}
    for name in ("Kestrix Virtual Camera", "Kestrix Virtual Microphone"):
        a, b = devices.get(name), emulated.get(name)
        same = a is not None and b is not None and all(a[k] == b[k] for k in ("id", "settings", "system_settings", "type"))
        check("%s: Wine's listing equals the emulation's over the same description" % name, same)

summary = load("record.json")
streams = load("take.json")["streams"]
video = [s for s in streams if s["codec_type"] == "video"]
audio = [s for s in streams if s["codec_type"] == "audio"]
check("the recording has one video and one audio stream", len(video) == 1 and len(audio) == 1)
if video and audio:
    frames = int(video[0]["nb_read_frames"])
    check("ffprobe counts %d video frames (about 90)" % frames, abs(frames - 90) <= 5)
    check("summary frames equal ffprobe's", frames == summary["video"]["frames"])
    h, m, s = audio[0]["tags"]["DURATION"].split(":")
    seconds = int(h) * 3600 + int(m) * 60 + float(s)
    check("audio lasts %.3f s (about 3)" % seconds, abs(seconds - 3.0) <= 0.15)
    samples = summary["audio"]["samples"] / summary["audio"]["sample_rate"]
    check("summary audio %.3f s" % samples, abs(samples - 3.0) <= 0.1)
mjpg = [s for s in load("mjpg.json")["streams"] if s["codec_type"] == "video"]
check("the MJPG capability records 1280x720 frames", len(mjpg) == 1 and int(mjpg[0]["nb_read_frames"]) > 0
      and (mjpg[0]["width"], mjpg[0]["height"]) == (1280, 720))
snap = load("snapshot.json")["streams"]
check("snapshot is a 640x480 PNG", len(snap) == 1 and snap[0]["codec_name"] == "png"
      and (snap[0]["width"], snap[0]["height"]) == (640, 480))
with open(os.path.join(run, "settings.txt")) as f:
    check("settings lists the filter's page", f.read().startswith("filter\t"))
print("%d passed, %d failed" % (len(passed), len(failed)))
sys.exit(1 if failed else 0)
PY
echo "windows-e2e: done in $((SECONDS - start)) s"
