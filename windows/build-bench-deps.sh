#!/usr/bin/env bash
# Cross-builds what the MJPEG bench's peer row needs on Windows and nothing of the product needs:
# libjpeg-turbo (static, its SIMD on) and a libyuv built against it (MJPGToI420 exists only
# then), from Debian's own source packages of the versions the Linux build uses. They live in a
# prefix of their own beside windows/build-deps.sh's, keyed by their versions, this script and the
# toolchain file: that script's key hashes its own text, so adding them there would rebuild FFmpeg
# and Qt for every cache; here the product's prefix is only read, never changed.
#   bash windows/build-bench-deps.sh   (prints the prefix last)
# KESTRIX_WINDOWS_CACHE, KESTRIX_WINDOWS_JOBS as for windows/build-deps.sh;
# KESTRIX_WINDOWS_BENCH_PREFIX pins the prefix. Needs `bash scripts/setup.sh windows` first.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${KESTRIX_WINDOWS_CACHE:-$HOME/.cache/kestrix-windows}
cores=$(nproc)
jobs=${KESTRIX_WINDOWS_JOBS:-$((cores < 6 ? cores : 6))}
host=x86_64-w64-mingw32
all=(libjpeg libyuv)

fail() { echo "build-bench-deps: $*" >&2; exit 1; }
command -v "$host-g++-posix" >/dev/null || fail "$host-g++-posix missing; run scripts/setup.sh windows"
command -v dpkg-source >/dev/null || fail "dpkg-source missing; run scripts/setup.sh windows"
command -v nasm >/dev/null || fail "nasm missing (libjpeg-turbo's SIMD); run scripts/setup.sh windows"

declare -A source_of=([libjpeg]=libjpeg-turbo [libyuv]=libyuv)
declare -A binary_of=([libjpeg]=libjpeg62-turbo-dev [libyuv]=libyuv-dev)
declare -A version_of
for c in "${all[@]}"; do
  v=$(dpkg-query -W -f='${source:Version}' "${binary_of[$c]}" 2>/dev/null) ||
    fail "${binary_of[$c]} is not installed; run scripts/setup.sh"
  version_of[$c]=$v
done

key=$( { for c in "${all[@]}"; do echo "$c ${version_of[$c]}"; done
         cat "$0" "$here/toolchain-mingw64.cmake"; } | sha256sum | cut -c1-16)
prefix=${KESTRIX_WINDOWS_BENCH_PREFIX:-$cache/bench-$key}
mkdir -p "$prefix" "$cache/src"

# The same unpacking as windows/build-deps.sh (and the same folders, so libyuv's tree is shared):
# once per version, Debian's patches applied.
source_tree() {
  local pkg=${source_of[$1]} ver=${version_of[$1]}
  local dir=$cache/src/$pkg-${ver//:/_}
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" "$cache/src/dl-$pkg" && mkdir -p "$cache/src/dl-$pkg"
    (cd "$cache/src/dl-$pkg" && apt-get source --download-only -q "$pkg=$ver" >&2) ||
      fail "apt-get source $pkg=$ver failed (is the deb-src entry there? scripts/setup.sh windows)"
    dpkg-source --no-check -x "$cache/src/dl-$pkg/"*.dsc "$dir" >&2
    rm -rf "$cache/src/dl-$pkg" "$cache/src/${pkg}_"*
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

cmake_common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/toolchain-mingw64.cmake"
  -DKESTRIX_WINDOWS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release)

# The libjpeg 6.2 interface, as Debian's libjpeg62-turbo; nasm assembles its SIMD for win64.
build_libjpeg() {
  local src b; src=$(source_tree libjpeg); b=$1
  cmake -S "$src" -B "$b" "${cmake_common[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=ON \
    -DREQUIRE_SIMD=ON -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -DCMAKE_ASM_NASM_COMPILER="$(command -v nasm)" \
    >"$b/configure.log" 2>&1 || { tail -30 "$b/configure.log" >&2; fail "libjpeg-turbo configure failed"; }
  cmake --build "$b" -j "$jobs" --target jpeg-static >"$b/make.log" 2>&1 ||
    { tail -30 "$b/make.log" >&2; fail "libjpeg-turbo build failed ($b/make.log)"; }
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$b/libjpeg.a" "$prefix/lib/"
  cp "$b/jconfig.h" "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$prefix/include/"
}

# libyuv finds libjpeg in the prefix above and compiles its JPEG entry points in.
build_libyuv() {
  local src b; src=$(source_tree libyuv); b=$1
  cmake -S "$src" -B "$b" "${cmake_common[@]}" -DJPEG_INCLUDE_DIR="$prefix/include" \
    -DJPEG_LIBRARY="$prefix/lib/libjpeg.a" >"$b/configure.log" 2>&1 ||
    { tail -30 "$b/configure.log" >&2; fail "libyuv configure failed"; }
  grep -q HAVE_JPEG "$b/build.ninja" || fail "libyuv did not take libjpeg ($b/configure.log)"
  cmake --build "$b" -j "$jobs" --target yuv >"$b/make.log" 2>&1 ||
    { tail -30 "$b/make.log" >&2; fail "libyuv build failed ($b/make.log)"; }
  cp "$b/libyuv.a" "$prefix/lib/"
  cp -r "$src/include/libyuv" "$src/include/libyuv.h" "$prefix/include/"
}

start_all=$SECONDS
for c in "${all[@]}"; do
  stamp=$prefix/.built-$c
  if [ -f "$stamp" ]; then
    echo "build-bench-deps: $c ${version_of[$c]}: cached"
    continue
  fi
  t0=$SECONDS
  b=$cache/build-bench-$key/$c
  rm -rf "$b" && mkdir -p "$b"
  "build_$c" "$b"
  rm -rf "$b"
  touch "$stamp"
  echo "build-bench-deps: $c ${version_of[$c]}: built in $((SECONDS - t0)) s"
done
echo "build-bench-deps: done in $((SECONDS - start_all)) s; prefix $prefix"
