#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests, checks and benchmarks with.
# The only place in the project that installs anything; quick when all is already there.
#   bash scripts/setup.sh [test] [bench] [all]
#     (none): what the plug-in and kestrix-capture build with (the main job, scripts/run.sh)
#     test:   also the test suites, the Windows check and the fuzzers (scripts/test.sh)
#     bench:  also the tools the benchmarks compare against (scripts/bench.sh)
#     all:    everything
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

for group in "$@"; do
  case "$group" in
    test) packages+=("${test_packages[@]}") ;;
    bench) packages+=("${test_packages[@]}" "${bench_packages[@]}") ;;
    all) packages+=("${test_packages[@]}" "${bench_packages[@]}") ;;
    *) echo "setup.sh: unknown package group '$group' (test, bench, all)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
