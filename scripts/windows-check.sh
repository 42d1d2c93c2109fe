#!/usr/bin/env bash
# Proves the plug-in builds for Windows: a lint for what mingw-w64 lets through but MSVC or a
# 4-byte long does not; every plug-in source and header, and moc's output, compiled with mingw-w64
# against the Windows SDK headers; kestrix_dshow.dll and the host stand-in's kestrix_host.dll
# linked with no undefined symbol against import libraries made from the real libraries' export
# lists; the DLL's exports and imports checked; then the DLL loaded and run under Wine.
#   bash scripts/windows-check.sh [--no-wine]
# The header-only parts of the dependencies are reached through a folder of links to their Linux
# include directories (never all of /usr/include). KESTRIX_WINDOWS_JOBS sets the parallelism.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
wine=1
for arg in "$@"; do
  case "$arg" in
    --no-wine) wine=0 ;;
    *) echo "windows-check: unknown argument '$arg' (--no-wine)" >&2; exit 2 ;;
  esac
done
started=$(date +%s)
cxx=x86_64-w64-mingw32-g++-posix
for tool in "$cxx" x86_64-w64-mingw32-dlltool x86_64-w64-mingw32-objdump ninja python3 c++filt; do
  command -v "$tool" >/dev/null || { echo "windows-check: $tool missing; run scripts/setup.sh" >&2; exit 1; }
done
[ -x /usr/lib/qt5/bin/moc ] || { echo "windows-check: /usr/lib/qt5/bin/moc missing; run scripts/setup.sh" >&2; exit 1; }

# KESTRIX_WINDOWS_LINT=0 leaves the lint out, so windows/check/plant-faults.sh can show what the
# later steps make of a fault the lint stops.
if [ "${KESTRIX_WINDOWS_LINT:-1}" != 0 ]; then
  echo "windows-check: lint of plugin/"
  python3 "$root/windows/check/lint.py" "$root" plugin
fi

out="$root/build/windows-check"
links="$out/include"
mkdir -p "$out"
rm -rf "$links" && mkdir -p "$links"
multiarch=/usr/include/x86_64-linux-gnu
for dir in /usr/include/boost /usr/include/glog /usr/include/gflags /usr/include/libyuv \
           $multiarch/libavdevice $multiarch/libavformat $multiarch/libavcodec \
           $multiarch/libavutil $multiarch/libavfilter $multiarch/libswscale $multiarch/libswresample \
           $multiarch/qt5/QtCore; do
  [ -d "$dir" ] || { echo "windows-check: missing $dir; run scripts/setup.sh" >&2; exit 1; }
  ln -s "$dir" "$links/$(basename "$dir")"
done
ln -s /usr/include/libyuv.h "$links/libyuv.h"

launcher=
command -v ccache >/dev/null && launcher=ccache
read -r objects headers hostobjects < <(KESTRIX_WINDOWS_LAUNCHER=$launcher python3 "$root/windows/check/ninja.py" "$root" "$out")
jobs=${KESTRIX_WINDOWS_JOBS:-$(nproc)}
echo "windows-check: compiling $objects plug-in objects (moc output included), $headers headers alone and $hostobjects host units with $jobs jobs"
if ! ninja -C "$out" -j "$jobs" --quiet all; then
  echo "windows-check: the plug-in does not build for Windows (see above)" >&2
  exit 1
fi
echo "windows-check: kestrix_dshow.dll exports:"
sed 's/^/  /' "$out/dll/kestrix_dshow.exports"
echo "windows-check: kestrix_dshow.dll imports: $(tr '\n' ' ' < "$out/dll/kestrix_dshow.imports")"

if [ "$wine" -eq 1 ]; then
  bash "$root/windows/smoke/run.sh" "$out"
fi
echo "windows-check: passed in $(( $(date +%s) - started )) s"
