#!/usr/bin/env bash
# The Wine smoke run of kestrix_dshow.dll: builds the smoke host and the dependencies' stand-in
# DLLs, then runs the host in a fresh Wine prefix, where Wine's own COM runtime, system device
# enumerator, capture graph builder and filter graph answer the plug-in. Checks the run's exit
# status and, from Wine's COM trace, that the plug-in created those three objects by the SDK's
# class ids. Prints the run's own lines.
#   windows/smoke/run.sh OUT   (OUT: the Windows check's build folder, with dll/ and lib/ made)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$(cd "$1" && pwd)
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || { echo "windows-smoke: $wine missing; run scripts/setup.sh" >&2; exit 1; }
cxx=x86_64-w64-mingw32-g++-posix
cc=x86_64-w64-mingw32-gcc-posix
launcher=
command -v ccache >/dev/null && launcher=ccache

smoke="$out/smoke"
bin="$smoke/bin"
rm -rf "$bin" && mkdir -p "$bin" "$smoke/obj"
flags=(-std=c++17 -O1 -Wall -Wextra -Werror -Wno-unused-parameter -DGLOG_NO_ABBREVIATED_SEVERITIES -DUNICODE
  -D_UNICODE -DNOMINMAX -isystem "$out/include")
# The stand-ins define what the real libraries export, so they compile as those libraries do.
pids=()
"$cc" -O1 -Wall -Werror -c "$here/standins/unexpected.c" -o "$smoke/obj/unexpected.o" & pids+=($!)
for unit in avdevice avcodec avutil; do
  "$cc" -O1 -Wall -Werror -isystem "$out/include" -c "$here/standins/$unit.c" -o "$smoke/obj/$unit.o" & pids+=($!)
done
$launcher "$cxx" "${flags[@]}" -DQT_STATIC -c "$here/standins/Qt5Core.cpp" -o "$smoke/obj/Qt5Core.o" & pids+=($!)
$launcher "$cxx" "${flags[@]}" -c "$here/standins/glog.cpp" -o "$smoke/obj/glog.o" & pids+=($!)
$launcher "$cxx" "${flags[@]}" -c "$here/standins/boost_thread.cpp" -o "$smoke/obj/boost_thread.o" & pids+=($!)
$launcher "$cxx" "${flags[@]}" -c "$here/standins/boost_chrono.cpp" -o "$smoke/obj/boost_chrono.o" & pids+=($!)
$launcher "$cxx" "${flags[@]}" -I"$root/host/include" -I"$root/platform/include" -c "$here/SmokeHost.cpp" \
  -o "$smoke/obj/SmokeHost.o" & pids+=($!)
for pid in "${pids[@]}"; do wait "$pid"; done
"$cxx" -o "$bin/kestrix-smoke.exe" "$smoke/obj/SmokeHost.o" "$out/lib/libkestrix_host.dll.a" -lole32 -Wl,--no-undefined

echo "windows-smoke: stand-in DLLs (a stub ends the run when called):"
python3 "$here/standins.py" "$out/lib" "$bin" "$smoke"/obj/{unexpected,avdevice,avcodec,avutil,Qt5Core,glog,boost_thread,boost_chrono}.o \
  | sed 's/^/  /'
cp "$out/dll/kestrix_dshow.dll" "$out/dll/kestrix_host.dll" "$bin/"
gcc_dir=$(dirname "$("$cxx" -print-libgcc-file-name)")
cp "$gcc_dir/libstdc++-6.dll" "$gcc_dir/libgcc_s_seh-1.dll" /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$bin/"

export WINEPREFIX="$smoke/prefix"
rm -rf "$WINEPREFIX" "$smoke/home"
# An ALSA default device that discards everything: Wine then lists one audio input ("In: default")
# whose DirectShow filter has no pins, which the monitor must drop with its warning.
mkdir -p "$smoke/home"
printf 'pcm.!default {\n  type null\n}\n' >"$smoke/home/.asoundrc"
export HOME="$smoke/home"
# ole: CoCreateInstance's trace with the class ids; the rest silent, no Mono or Gecko prompt.
export WINEDEBUG=-all,trace+ole WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64 GLOG_v=30
log="$smoke/wine.log"
status=0
(cd "$bin" && timeout 120 "$wine" kestrix-smoke.exe kestrix_dshow.dll) >"$smoke/stdout.log" 2>"$log.crlf" || status=$?
# The program's text-mode stderr ends its lines with CR LF.
tr -d '\r' <"$log.crlf" >"$log" && rm -f "$log.crlf"
# This prefix's server only: it would otherwise linger a few seconds after the run.
/usr/lib/wine/wineserver -k 2>/dev/null || true
echo "windows-smoke: the run's lines under Wine:"
grep -v -E '^[0-9a-f]{4}:trace:|^wine: ' "$log" | sed 's/^/  /' || true
cat "$smoke/stdout.log"
failed=0
if [ "$status" -ne 0 ]; then
  echo "windows-smoke: kestrix-smoke.exe exited with $status" >&2
  failed=1
fi
# The three objects the plug-in creates through Wine's COM, each by the SDK's class id and asking
# for the SDK's interface id.
for triple in "62be5d10-60eb-11d0-bd3b-00a0c911ce86 29840822-5b84-11d0-bd3b-00a0c911ce86 system device enumerator" \
              "bf87b6e1-8c27-11d0-b3f0-00aa003761c5 93e5a4e0-2d50-11d2-abfa-00a0c9c6e38d capture graph builder" \
              "e436ebb3-524f-11ce-9f53-0020af0ba770 56a868a9-0ad4-11ce-b03a-0020af0ba770 filter graph"; do
  read -r clsid iid what <<<"$triple"
  calls=$(grep -i -c -E "^[0-9a-f]{4}:trace:ole:CoCreateInstance \{$clsid\}, [0-9A-F]+, 0x[0-9a-f]+, \{$iid\}" "$log" || true)
  if [ "$calls" -eq 0 ]; then
    echo "windows-smoke: no CoCreateInstance of the $what ({$clsid}, {$iid}) in Wine's trace" >&2
    failed=1
  else
    echo "windows-smoke: CoCreateInstance of the $what ({$clsid}, {$iid}): $calls call(s)"
  fi
done
if ! grep -q -E '^W[0-9]{4} .*DeviceMonitorDShow\.cpp:[0-9]+\] In: default no available settings found$' "$log"; then
  echo "windows-smoke: Wine's pinless audio input \"In: default\" was not dropped with the monitor's warning" >&2
  failed=1
fi
[ "$failed" -eq 0 ] || { echo "windows-smoke: failed; Wine's log: $log" >&2; exit 1; }
echo "windows-smoke: passed"
