#!/usr/bin/env bash
# Proves the plug-in compiles for Windows: every plug-in source is compiled with mingw-w64
# against the Windows SDK headers. The header-only parts of the dependencies are reached through
# a folder of links to their Linux include directories (never all of /usr/include).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cxx=x86_64-w64-mingw32-g++-posix
command -v "$cxx" >/dev/null || { echo "windows-check: $cxx missing; run scripts/setup.sh" >&2; exit 1; }

links="$root/build/windows-check/include"
rm -rf "$links" && mkdir -p "$links"
multiarch=/usr/include/x86_64-linux-gnu
for dir in /usr/include/boost /usr/include/glog /usr/include/gflags \
           $multiarch/libavdevice $multiarch/libavformat $multiarch/libavcodec \
           $multiarch/libavutil $multiarch/libavfilter $multiarch/libswscale $multiarch/libswresample \
           $multiarch/qt5/QtCore; do
  [ -d "$dir" ] || { echo "windows-check: missing $dir; run scripts/setup.sh" >&2; exit 1; }
  ln -s "$dir" "$links/$(basename "$dir")"
done

flags=(-std=c++17 -fsyntax-only -Wall -Wextra -Werror -Wno-unused-parameter
  -DGLOG_NO_ABBREVIATED_SEVERITIES -DUNICODE -D_UNICODE -DNOMINMAX
  -I"$root/plugin" -I"$root/host/include" -I"$root/platform/include" -isystem "$links")

mapfile -t sources < <(cd "$root" && find plugin -name '*.cpp' | sort)
failed=0
for source in "${sources[@]}"; do
  if ! "$cxx" "${flags[@]}" "$root/$source"; then
    echo "windows-check: $source does not compile for Windows" >&2
    failed=1
  fi
done
# Q_OBJECT classes: what moc makes of their headers is compiled into the plug-in as well.
moc=/usr/lib/qt5/bin/moc
mocdir="$root/build/windows-check/moc"
rm -rf "$mocdir" && mkdir -p "$mocdir"
mapfile -t qobjects < <(cd "$root" && grep -rl --include='*.h' '^[[:space:]]*Q_OBJECT' plugin | sort)
if [ ${#qobjects[@]} -gt 0 ]; then
  [ -x "$moc" ] || { echo "windows-check: $moc missing; run scripts/setup.sh" >&2; exit 1; }
fi
for header in "${qobjects[@]}"; do
  generated="$mocdir/moc_$(basename "$header" .h).cpp"
  "$moc" -D_WIN32 -I"$root/plugin" -I"$root/host/include" -I"$root/platform/include" -f"${header#plugin/}" -o "$generated" "$root/$header"
  if ! "$cxx" "${flags[@]}" "$generated"; then
    echo "windows-check: moc output of $header does not compile for Windows" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "windows-check: ${#sources[@]} plug-in sources and ${#qobjects[@]} moc outputs compile for Windows"
