#!/usr/bin/env bash
# The MJPEG per-frame rows under Wine beside the Linux ones, in one sitting: kestrix-mjpeg-bench
# (windows/bench) built for Linux and cross-built for Windows (the cached dependencies of
# windows/build-deps.sh, libjpeg-turbo and a libyuv built against it from
# windows/build-bench-deps.sh), the JPEG frames written once by the Linux build, then both builds
# timed on those very bytes, Linux first, and one table printed. A bench: never part of CI.
#   bash scripts/windows-bench.sh [--size WxH] [--cpus LIST] [--pairs N] [--with-bench]
# --cpus pins both runs to those cores (taskset), e.g. 6,7; --pairs N runs Linux then Wine N times
# in a row (default 1), so a drift of the machine's load shows as a difference between pairs;
# --with-bench runs kestrix-bench's own MJPEG rows of that size before and after the pairs (the
# release build's, on the same cores; they make the same frames with the same code), to tie the
# two programs together.
# See docs/performance.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
fail() { echo "windows-bench: $*" >&2; exit 1; }
size=1920x1080
cpus=
pairs=1
with_bench=0
while [ $# -gt 0 ]; do
  case "$1" in
    --size) [ $# -ge 2 ] || fail "--size needs WxH"; size=$2; shift 2 ;;
    --cpus) [ $# -ge 2 ] || fail "--cpus needs a core list"; cpus=$2; shift 2 ;;
    --pairs) [ $# -ge 2 ] || fail "--pairs needs a count"; pairs=$2; shift 2 ;;
    --with-bench) with_bench=1; shift ;;
    *) fail "unknown argument '$1' (--size WxH, --cpus LIST, --pairs N, --with-bench)" ;;
  esac
done
[[ "$size" =~ ^[0-9]+x[0-9]+$ ]] || fail "--size '$size' is not WxH"
[[ "$pairs" =~ ^[1-9][0-9]?$ ]] || fail "--pairs '$pairs' is not a count from 1 to 99"
pin=()
if [ -n "$cpus" ]; then
  [[ "$cpus" =~ ^[0-9,-]+$ ]] || fail "--cpus '$cpus' is not a core list"
  pin=(taskset -c "$cpus")
fi

bash scripts/setup.sh windows
mkdir -p build
bash windows/build-deps.sh >build/windows-deps.log || { cat build/windows-deps.log; fail "the dependency build failed"; }
prefix=$(sed -n 's/^build-deps: done.*; prefix //p' build/windows-deps.log)
[ -d "$prefix/bin" ] || fail "the dependency build named no prefix"
bash windows/build-bench-deps.sh >build/windows-bench-deps.log ||
  { cat build/windows-bench-deps.log; fail "the bench's dependency build failed"; }
bench_prefix=$(sed -n 's/^build-bench-deps: done.*; prefix //p' build/windows-bench-deps.log)
[ -f "$bench_prefix/lib/libyuv.a" ] || fail "the bench's dependency build named no prefix"

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=1
linux_build=$root/build/release
[ -f "$linux_build/CMakeCache.txt" ] || bash scripts/build.sh release app
cmake --build "$linux_build" --target kestrix-mjpeg-bench
if [ "$with_bench" -eq 1 ]; then
  grep -q '^KESTRIX_BUILD_BENCH:BOOL=ON' "$linux_build/CMakeCache.txt" ||
    fail "--with-bench needs the release build with its benchmarks (bash scripts/build.sh release)"
  cmake --build "$linux_build" --target kestrix-bench
fi
out=$root/build/windows
cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/windows/toolchain-mingw64.cmake" \
  -DKESTRIX_WINDOWS_PREFIX="$prefix" -DKESTRIX_WINDOWS_BENCH_PREFIX="$bench_prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-6}" --target kestrix-mjpeg-bench

run=$root/build/windows-bench
frames=$run/frames-$size
mkdir -p "$frames"
"$linux_build/bin/kestrix-mjpeg-bench" write "$frames" "$size" || fail "the Linux build could not write the frames"

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
[ -x "$wine" ] || fail "wine64 missing; run scripts/setup.sh windows"
export WINEPREFIX=$run/prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
winpath() { echo "Z:${1//\//\\}"; }
export WINEPATH="$(winpath "$prefix/bin")"
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT
# The prefix's start-up is timed by no row, but done before the sitting so it loads no core then.
[ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot -i >/dev/null 2>&1
"$wine" cmd /c exit >/dev/null 2>&1 || true

load() { cut -d' ' -f1 /proc/loadavg; }
echo "windows-bench: $size, $(nproc) cores${cpus:+, pinned to $cpus}, $pairs pair(s) of runs"
rm -f "$run"/pair-*.tsv "$run"/pair-*.info "$run"/kestrix-bench-*
# kestrix-bench's own rows of the size, into build/windows-bench/kestrix-bench-WHEN.txt.
bench_rows() {
  local when=$1 started start_load
  started=$(date -u +%H:%M:%S) start_load=$(load)
  "${pin[@]}" "$linux_build/bench/kestrix-bench" \
    --benchmark_filter="^mjpeg/(plugin|plugin-hot|decoder|decoder-libyuv|libyuv|libyuv-hot)/$size/" \
    >"$run/kestrix-bench-$when.txt" 2>"$run/kestrix-bench-$when.log" ||
    fail "kestrix-bench failed ($run/kestrix-bench-$when.log)"
  echo "$started $(date -u +%H:%M:%S) $start_load $(load)" >"$run/kestrix-bench-$when.info"
}
[ "$with_bench" -eq 0 ] || bench_rows before
for pair in $(seq "$pairs"); do
  started=$(date -u +%H:%M:%S) start_load=$(load)
  "${pin[@]}" "$linux_build/bin/kestrix-mjpeg-bench" run "$frames" "$size" >"$run/pair-$pair-linux.tsv" ||
    fail "the Linux run failed"
  linux_load=$(load)
  "${pin[@]}" "$wine" "$out/bin/kestrix-mjpeg-bench.exe" run "$(winpath "$frames")" "$size" >"$run/pair-$pair-wine.tsv" ||
    fail "the Wine run failed"
  echo "$started $(date -u +%H:%M:%S) $start_load $linux_load $(load)" >"$run/pair-$pair.info"
done
[ "$with_bench" -eq 0 ] || bench_rows after

python3 - "$run" "$size" "$pairs" <<'EOF'
import statistics
import sys
run, size, pairs = sys.argv[1], sys.argv[2], int(sys.argv[3])

def read(path):
    rows = {}
    for line in open(path):
        fields = line.rstrip("\n").split("\t")
        rows[fields[0]] = fields[1:]
    return rows

labels = [
    ("plugin", "plug-in path: decode, convert, wrap, push"),
    ("plugin-hot", "plug-in path, cache-hot"),
    ("decoder", "its mjpeg decoder alone (FFmpeg, 1 thread)"),
    ("decoder-libyuv", "that decoder + libyuv I422ToI420 (range kept)"),
    ("libyuv", "libjpeg-turbo via libyuv MJPGToI420"),
    ("libyuv-hot", "libjpeg-turbo via libyuv, cache-hot"),
]

def figure(row):
    return "%s [%s-%s]" % (row[0], row[1], row[2]) if row else "(not built)"

ratios = {key: [] for key, _ in labels}
for pair in range(1, pairs + 1):
    linux = read(f"{run}/pair-{pair}-linux.tsv")
    wine = read(f"{run}/pair-{pair}-wine.tsv")
    started, ended, start_load, linux_load, wine_load = open(f"{run}/pair-{pair}.info").read().split()
    if pairs > 1:
        print(f"Pair {pair} of {pairs}")
    print(f"MJPEG path {size}, JPEG 4:2:2 (webcam layout) to yuv420p, the same frames in both builds:")
    print("CPU per frame in milliseconds, median [least-most] of 5 runs; wall per frame (median) after it")
    print(f"  clock step: Linux {float(linux['clock-step-ms'][0]):.6f} ms, Wine {float(wine['clock-step-ms'][0]):.3f} ms;"
          f" runs of {linux['run-seconds'][0]} s and {wine['run-seconds'][0]} s of CPU")
    print("%-50s %34s %34s %8s" % ("", "Linux", "Windows build under Wine", "Wine/Lx"))
    for key, label in labels:
        l, w = linux.get(key), wine.get(key)
        ratio = "%.2fx" % (float(w[0]) / float(l[0])) if l and w else "-"
        wall = lambda r: " (%s)" % r[3] if r else ""
        print("  %-48s %34s %34s %8s" % (label, figure(l) + wall(l), figure(w) + wall(w), ratio))
    for key, label in [("ratio", "ratio plug-in / libjpeg-turbo+libyuv, per round"),
                       ("ratio-hot", "the same, cache-hot")]:
        l, w = linux.get(key), wine.get(key)
        show = lambda r: ("%s [%s-%s]" % (r[0], r[1], r[2])) if r else "-"
        print("  %-48s %34s %34s" % (label, show(l), show(w)))
    print("  %-48s %34s %34s" % ("the feed's packet rewrite (taken out of fresh rows)", figure(linux.get("feed")),
                                     figure(wine.get("feed"))))
    print(f"  {started}-{ended} UTC; load average (1 min) at the start {start_load}, after the Linux run {linux_load},"
          f" after the Wine run {wine_load}")
    for key, _ in labels:
        if linux.get(key) and wine.get(key):
            ratios[key].append(float(wine[key][0]) / float(linux[key][0]))
    print()
if pairs > 1:
    print(f"Wine / Linux per row over the {pairs} pairs, median [least-most]")
    for key, label in labels:
        if ratios[key]:
            print("  %-48s %.2fx [%.2f-%.2f]" % (label, statistics.median(ratios[key]), min(ratios[key]), max(ratios[key])))
EOF
for when in before after; do
  [ -f "$run/kestrix-bench-$when.txt" ] || continue
  read -r started ended start_load end_load <"$run/kestrix-bench-$when.info"
  echo "kestrix-bench's own rows $when the pairs, $started-$ended UTC, load average (1 min) $start_load at the start, $end_load at the end:"
  sed -n '/^MJPEG path/,/^$/p' "$run/kestrix-bench-$when.txt" | grep -v 'not run.*not run\|n/a.*n/a'
done
