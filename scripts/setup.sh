#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests, checks and benchmarks with.
# The only place in the project that installs anything; quick when all is already there.
#   bash scripts/setup.sh [test] [bench] [windows] [all]
#     (none):  what the plug-in and kestrix-capture build with (the main job, scripts/run.sh)
#     test:    also the test suites, the Windows check and the fuzzers (scripts/test.sh)
#     bench:   also the tools the benchmarks compare against (scripts/bench.sh)
#     windows: also the Wine run and what windows/build-deps.sh cross-builds the Windows
#              dependencies with, plus the deb-src entries its `apt-get source` fetches from
#     all:     everything
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache git
  libavdevice-dev libavformat-dev libavcodec-dev libavutil-dev libavfilter-dev libswscale-dev
  libswresample-dev ffmpeg
  libyuv-dev
  libboost-dev libboost-thread-dev libboost-system-dev libboost-chrono-dev libboost-stacktrace-dev
  qtbase5-dev
  libgoogle-glog-dev libgflags-dev
)

# The test suites (configured with the build, so the benchmark library and the JPEG library its
# MJPEG frames are made with too), the Windows check and the fuzzers.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev libjpeg62-turbo-dev python3-jsonschema
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  wine64
  clang libclang-rt-14-dev
)

# Peers of the benchmarks (scripts/bench.sh); not needed to build or test.
bench_packages=(ffmpeg gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good linux-perf)

# The Windows build of the dependencies and its Wine run (windows/build-deps.sh,
# scripts/windows-e2e.sh). Boost's b2 regenerates its grammar with bison from Debian's source;
# FFmpeg's SIMD is assembled with nasm; the property sheet is shown on an Xvfb display.
windows_packages=(dpkg-dev bison perl python3 xz-utils libz-mingw-w64-dev wine64 ffmpeg nasm xvfb)

want_sources=0
for group in "$@"; do
  case "$group" in
    test) packages+=("${test_packages[@]}") ;;
    bench) packages+=("${test_packages[@]}" "${bench_packages[@]}") ;;
    windows) packages+=("${test_packages[@]}" "${windows_packages[@]}"); want_sources=1 ;;
    all) packages+=("${test_packages[@]}" "${bench_packages[@]}" "${windows_packages[@]}"); want_sources=1 ;;
    *) echo "setup.sh: unknown package group '$group' (test, bench, windows, all)" >&2; exit 2 ;;
  esac
done

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive

# Source packages of the very versions the Linux build uses: the suites the binary packages
# come from, as deb-src.
refresh=0
src_list=/etc/apt/sources.list.d/kestrix-deb-src.sources
if [ "$want_sources" -eq 1 ] && [ ! -f "$src_list" ]; then
  echo "setup: adding $src_list" >&2
  "${sudo[@]}" tee "$src_list" >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  refresh=1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  [ "$refresh" -eq 0 ] || "${sudo[@]}" apt-get update
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
