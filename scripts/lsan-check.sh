#!/usr/bin/env bash
# Shows that .ci/lsan.supp hides nothing of ours: a program reading from FFmpeg's lavfi input
# over one output passes LeakSanitizer with the suppressions, and the same program missing one
# av_packet_unref fails with them. Also keeps FFmpeg's own leak in view (a lavfi input of two
# outputs leaks its peeked frame), which is why no capture path opens such an input.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/lsan-check"
mkdir -p "$out"
# shellcheck disable=SC2046
gcc -g -O1 -fsanitize=address -fno-omit-frame-pointer "$root/scripts/lsan/PeekedFrame.c" -o "$out/PeekedFrame" \
  $(pkg-config --cflags --libs libavdevice libavformat libavcodec libavutil)

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0
run() { # log-name expected(pass|fail) description suppressions [argument]
  local name=$1 expected=$2 label=$3 supp=$4
  shift 4
  local log="$out/$name.log" status=0
  LSAN_OPTIONS="suppressions=$supp:print_suppressions=1" "$out/PeekedFrame" "$@" >"$log" 2>&1 || status=$?
  if [ "$expected" = pass ] && [ $status -ne 0 ]; then
    echo "lsan-check: $label: must pass, exit status $status (see $log)" >&2
    exit 1
  fi
  if [ "$expected" = fail ] && ! grep -q "ERROR: LeakSanitizer: detected memory leaks" "$log"; then
    echo "lsan-check: $label: must fail LeakSanitizer, exit status $status (see $log)" >&2
    exit 1
  fi
  local used
  used=$(grep -A9 'Suppressions used:' "$log" | tail -n +3 | awk '$1 ~ /^[0-9]+$/ {printf " %s: %s leaks, %s bytes", $3, $1, $2}' || true)
  echo "lsan-check: $label: ${expected}ed as it must${used:+ (suppressions used:$used)}"
}
: >"$out/none.supp"
run ffmpeg-two-outputs fail "FFmpeg's peeked-frame leak of a two-output lavfi input" "$out/none.supp" two
run clean-suppressed pass "a reader that frees what it reads, with .ci/lsan.supp" "$root/.ci/lsan.supp"
run ours-suppressed fail "a packet our code leaked, with .ci/lsan.supp" "$root/.ci/lsan.supp" leak
