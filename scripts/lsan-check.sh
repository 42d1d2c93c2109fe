#!/usr/bin/env bash
# Shows that .ci/lsan.supp hides nothing of ours: a program reading from FFmpeg's lavfi input
# over one output passes LeakSanitizer with the suppressions, and the same program missing one
# av_packet_unref fails with them. Also keeps FFmpeg's own leak in view (a lavfi input of two
# outputs leaks its peeked frame), which is why no capture path opens such an input, and Qt's
# (QJsonDocument::fromJson leaks the earlier value of a repeated key, at any depth), which is why
# the profile reader refuses a repeated key before Qt reads the text.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/lsan-check"
mkdir -p "$out"
# shellcheck disable=SC2046
gcc -g -O1 -fsanitize=address -fno-omit-frame-pointer "$root/scripts/lsan/PeekedFrame.c" -o "$out/PeekedFrame" \
  $(pkg-config --cflags --libs libavdevice libavformat libavcodec libavutil)
# shellcheck disable=SC2046
g++ -g -O1 -fPIC -fsanitize=address -fno-omit-frame-pointer "$root/scripts/lsan/RepeatedKey.cpp" -o "$out/RepeatedKey" \
  $(pkg-config --cflags --libs Qt5Core)

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0
run() { # program log-name expected(pass|fail) description suppressions [argument]
  local program=$1 name=$2 expected=$3 label=$4 supp=$5
  shift 5
  local log="$out/$name.log" status=0
  LSAN_OPTIONS="suppressions=$supp:print_suppressions=1" "$out/$program" "$@" >"$log" 2>&1 || status=$?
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
run PeekedFrame ffmpeg-two-outputs fail "FFmpeg's peeked-frame leak of a two-output lavfi input" "$out/none.supp" two
run PeekedFrame clean-suppressed pass "a reader that frees what it reads, with .ci/lsan.supp" "$root/.ci/lsan.supp"
run PeekedFrame ours-suppressed fail "a packet our code leaked, with .ci/lsan.supp" "$root/.ci/lsan.supp" leak
run RepeatedKey qt-repeated-key fail "Qt's repeated-key leak, with .ci/lsan.supp" "$root/.ci/lsan.supp" 0
run RepeatedKey qt-repeated-key-deep fail "Qt's repeated-key leak twelve levels deep, with .ci/lsan.supp" "$root/.ci/lsan.supp" 12
