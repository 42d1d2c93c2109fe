#!/usr/bin/env bash
# The plug-in and kestrix-capture as Windows programs under Wine: the dependencies cross-built
# (windows/build-deps.sh, cached), the Windows build, a fresh Wine prefix with the virtual camera
# and microphone (windows/vcam) registered, then devices, profile --from-system, the conversion
# check, record, snapshot and settings (the sheet shown on Xvfb) through Wine's DirectShow and
# FFmpeg's real dshow input. The devices are compared with what the Linux tool reports over the
# same description (windows/vcam/devices.json) and over the profile written under Wine, the
# conversions with the Linux build's; windows/e2e/checks.py reads back what every frame and
# sample carries. See docs/windows.md.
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
# The Linux side of the comparisons (the emulation's listing, the conversion check's reference),
# built here so that the comparison never drops out on a fresh clone.
linux_build=$root/build/release
if [ ! -f "$linux_build/CMakeCache.txt" ]; then
  bash scripts/build.sh release app
fi
cmake --build "$linux_build" --target kestrix-capture kestrix-convert-check
echo "windows-e2e: built in $((SECONDS - start)) s"

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
[ -x "$wine" ] || fail "wine64 missing; run scripts/setup.sh windows"
run=$root/build/windows-e2e
rm -rf "$run" && mkdir -p "$run"
export WINEPREFIX=$run/prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
winpath() { echo "Z:${1//\//\\}"; }
export WINEPATH="$(winpath "$prefix/bin")"
# The property sheet needs a display: Xvfb on the first free one (it names it on fd 3), given
# before the prefix starts, as Wine's desktop process keeps the display it started with.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$run/display" >/dev/null 2>&1 &
xvfb=$!
trap '"$wineserver" -k >/dev/null 2>&1 || true; kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -s "$run/display" ] && break; sleep 0.1; done
[ -s "$run/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(cat "$run/display")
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
"$linux_build/bin/kestrix-capture" devices --json --profile windows/vcam/devices.json >"$run/devices-emulated.json" ||
  fail "the Linux tool could not list windows/vcam/devices.json"

echo "== profile --from-system"
# The machine's devices as a profile, written under Wine; the Linux tool replays it.
tool profile --from-system >"$run/system-profile.json" || fail "profile --from-system failed"
"$linux_build/bin/kestrix-capture" devices --json --profile "$run/system-profile.json" >"$run/devices-replayed.json" ||
  fail "the Linux tool could not load the profile written under Wine"

echo "== conversions"
# The same frames through the host's conversion in both builds: Debian's FFmpeg and libyuv here,
# the cross-built ones under Wine.
mkdir -p "$run/convert-linux" "$run/convert-windows"
"$linux_build/bin/kestrix-convert-check" "$run/convert-linux" || fail "the conversion check failed on Linux"
# Its verdict goes to the checks, so that the recordings still show what a faulty build does.
status=0
"$wine" "$out/bin/kestrix-convert-check.exe" "$(winpath "$run/convert-windows")" || status=$?
echo "$status" >"$run/convert-windows/status"

record() {
  local name=$1; shift
  echo "== record $name ($*)"
  tool record --json "$@" --output "$(winpath "$run/$name.mkv")" >"$run/$name.json" || fail "record $name failed"
  cat "$run/$name.json"
}
# YUY2 at a size the lossless encoder keeps up with on a loaded machine, as the Linux tool test;
# then the camera's MJPG (4:2:2 JPEG as webcams send it) at 720p and at 1080p30.
record yuy2 --seconds 3 --video-format 640x480
record mjpg-720p --seconds 1 --video-format 1280x720
record mjpg-1080p --seconds 3 --video-format 1920x1080@30

echo "== snapshot"
tool snapshot --video-format 640x480 --output "$(winpath "$run/snapshot.png")" || fail "snapshot failed"

echo "== settings"
tool settings 0 >"$run/settings.txt" || fail "settings failed"
cat "$run/settings.txt"
# The watcher finds the sheet from outside, reports its caption and page and presses Cancel; the
# tool must then return by itself.
echo "== settings --show filter (display $DISPLAY)"
timeout 60 "$wine" "$out/bin/kestrix-capture.exe" settings 0 --show filter >"$run/show.txt" 2>"$run/show.err" &
shown=$!
timeout 60 "$wine" "$out-vcam/kestrix-sheet-watcher.exe" 30 >"$run/sheet.txt" || true
status=0
wait "$shown" || status=$?
echo "$status" >"$run/show.status"
cat "$run/sheet.txt"

echo "== checks"
python3 windows/e2e/checks.py "$run"
echo "windows-e2e: done in $((SECONDS - start)) s"
