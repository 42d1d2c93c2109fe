#!/usr/bin/env bash
# Cross-builds the Windows (x86_64-w64-mingw32) dependencies of the plug-in and kestrix-capture
# from Debian's own source packages of the very versions the Linux build uses: FFmpeg, Qt Core,
# glog, Boost and libyuv. Everything lands in a prefix outside the clone, keyed by those versions
# and this script's own text, so a second run only checks its stamps.
#   bash windows/build-deps.sh [component...]   (default: all; prints the prefix last)
#   bash windows/build-deps.sh --sources [component...]   only unpacks, printing the folders
# KESTRIX_WINDOWS_CACHE moves the cache (default ~/.cache/kestrix-windows); KESTRIX_WINDOWS_JOBS
# sets make's parallelism (default: the cores, at most 6). Needs `bash scripts/setup.sh windows` first.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${KESTRIX_WINDOWS_CACHE:-$HOME/.cache/kestrix-windows}
cores=$(nproc)
jobs=${KESTRIX_WINDOWS_JOBS:-$((cores < 6 ? cores : 6))}
host=x86_64-w64-mingw32
all=(ffmpeg glog boost libyuv qt)

fail() { echo "build-deps: $*" >&2; exit 1; }
command -v "$host-g++-posix" >/dev/null || fail "$host-g++-posix missing; run scripts/setup.sh windows"
command -v dpkg-source >/dev/null || fail "dpkg-source missing; run scripts/setup.sh windows"

# The source package each component comes from, and the binary package whose version it must
# match (what the Linux build compiles against).
declare -A source_of=([ffmpeg]=ffmpeg [glog]=google-glog [boost]=boost1.74 [libyuv]=libyuv
                      [qt]=qtbase-opensource-src)
declare -A binary_of=([ffmpeg]=libavcodec-dev [glog]=libgoogle-glog-dev [boost]=libboost1.74-dev
                      [libyuv]=libyuv-dev [qt]=qtbase5-dev)
declare -A version_of
for c in "${all[@]}"; do
  v=$(dpkg-query -W -f='${source:Version}' "${binary_of[$c]}" 2>/dev/null) ||
    fail "${binary_of[$c]} is not installed; run scripts/setup.sh"
  version_of[$c]=$v
done

key=$( { for c in "${all[@]}"; do echo "$c ${version_of[$c]}"; done
         cat "$0" "$here/toolchain-mingw64.cmake"; } | sha256sum | cut -c1-16)
# KESTRIX_WINDOWS_PREFIX pins the prefix to a folder of one's own (no key then).
prefix=${KESTRIX_WINDOWS_PREFIX:-$cache/$key}
mkdir -p "$prefix/bin" "$cache/src"

# The posix-thread flavour of the cross compilers under the plain triplet names, for build
# systems (Qt's, b2) that only take a prefix.
tools=$prefix/toolchain
mkdir -p "$tools"
for t in gcc g++; do ln -sf "$(command -v "$host-$t-posix")" "$tools/$host-$t"; done
for t in ar ranlib windres strip objcopy nm dlltool ld; do ln -sf "$(command -v "$host-$t")" "$tools/$host-$t"; done
export PATH=$tools:$PATH

# Unpacks the source package once per version (Debian's patches applied) and prints its folder.
source_tree() {
  local c=$1 pkg=${source_of[$1]} ver=${version_of[$1]}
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

build_ffmpeg() {
  local src b; src=$(source_tree ffmpeg); b=$1
  (cd "$b" && "$src/configure" --prefix="$prefix" --target-os=mingw32 --arch=x86_64 \
    --cross-prefix="$host-" --cc="$host-gcc" --cxx="$host-g++" --pkg-config=false \
    --enable-shared --disable-static --disable-programs --disable-doc --disable-autodetect \
    --enable-w32threads --enable-zlib --disable-everything \
    --enable-indev=dshow --enable-protocol=file \
    --enable-decoder=rawvideo,mjpeg,h264,png,ffv1,pcm_u8,pcm_s16le,pcm_s24le,pcm_s32le,pcm_f32le,pcm_f64le \
    --enable-encoder=rawvideo,mjpeg,png,ffv1,pcm_u8,pcm_s16le,pcm_s24le,pcm_s32le,pcm_f32le,pcm_f64le \
    --enable-parser=mjpeg,h264,png --enable-muxer=matroska,image2,null \
    --enable-demuxer=matroska,image2,rawvideo --enable-filter=scale,format,null,anull,aformat \
    --enable-swscale --enable-swresample >"$b/configure.log" 2>&1) ||
    { tail -30 "$b/configure.log" >&2; fail "FFmpeg configure failed ($b/configure.log)"; }
  make -C "$b" -j"$jobs" >"$b/make.log" 2>&1 || { tail -30 "$b/make.log" >&2; fail "FFmpeg build failed"; }
  make -C "$b" install >>"$b/make.log" 2>&1
  # FFmpeg's png codecs link zlib's DLL; it and the compiler's runtime DLLs sit beside the rest.
  cp /usr/$host/lib/zlib1.dll "$prefix/bin/"
}

build_glog() {
  local src b; src=$(source_tree glog); b=$1
  cmake -S "$src" -B "$b" "${cmake_common[@]}" -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF \
    -DWITH_GFLAGS=OFF -DWITH_GTEST=OFF -DWITH_UNWIND=OFF >"$b/configure.log" 2>&1 ||
    { tail -30 "$b/configure.log" >&2; fail "glog configure failed"; }
  cmake --build "$b" -j "$jobs" --target install >"$b/make.log" 2>&1 ||
    { tail -30 "$b/make.log" >&2; fail "glog build failed ($b/make.log)"; }
}

# The static library only (its tools are of no use here); the host stand-in links it in.
build_libyuv() {
  local src b; src=$(source_tree libyuv); b=$1
  cmake -S "$src" -B "$b" "${cmake_common[@]}" >"$b/configure.log" 2>&1 ||
    { tail -30 "$b/configure.log" >&2; fail "libyuv configure failed"; }
  cmake --build "$b" -j "$jobs" --target yuv >"$b/make.log" 2>&1 ||
    { tail -30 "$b/make.log" >&2; fail "libyuv build failed ($b/make.log)"; }
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$b/libyuv.a" "$prefix/lib/"
  cp -r "$src/include/libyuv" "$src/include/libyuv.h" "$prefix/include/"
}

# b2 is built for this machine from the same source (bison makes its grammar), then cross-builds
# the three compiled libraries and installs them with the headers and their CMake packages.
build_boost() {
  local src b; src=$(source_tree boost); b=$1
  (cd "$src/tools/build" && bison -y -d -o src/engine/jamgram.cpp src/engine/jamgram.y &&
    cd src/engine && ./build.sh gcc >"$b/b2-build.log" 2>&1) ||
    { tail -30 "$b/b2-build.log" >&2; fail "building b2 failed"; }
  echo "using gcc : mingw : $host-g++-posix ;" >"$b/user-config.jam"
  (cd "$src" && tools/build/src/engine/b2 --user-config="$b/user-config.jam" --build-dir="$b" \
    --prefix="$prefix" --layout=system toolset=gcc-mingw target-os=windows threadapi=win32 \
    address-model=64 variant=release link=shared runtime-link=shared -j"$jobs" \
    --with-thread --with-chrono --with-system install >"$b/make.log" 2>&1) ||
    { tail -30 "$b/make.log" >&2; fail "Boost build failed ($b/make.log)"; }
  for dll in "$prefix"/lib/libboost_*.dll; do [ -e "$dll" ] && mv "$dll" "$prefix/bin/"; done
  ls "$prefix"/bin/libboost_thread*.dll >/dev/null || fail "Boost installed no DLLs"
}

# Qt Core alone: corelib and the host tools its CMake package names (moc, rcc, qmake's mkspec).
# Debian's tarball has no bundled sqlite, hence -no-sql-sqlite; zlib and PCRE2 are bundled.
build_qt() {
  local src b; src=$(source_tree qt); b=$1
  (cd "$b" && "$src/configure" -prefix "$prefix" -xplatform win32-g++ -device-option CROSS_COMPILE="$host-" \
    -opensource -confirm-license -release -shared -nomake examples -nomake tests \
    -no-gui -no-widgets -no-opengl -no-dbus -no-sql-sqlite -no-icu -no-openssl -no-zstd \
    -qt-zlib -qt-pcre -no-pch >"$b/configure.log" 2>&1) ||
    { tail -30 "$b/configure.log" >&2; fail "Qt configure failed ($b/configure.log)"; }
  make -C "$b" sub-src-qmake_all >"$b/make.log" 2>&1 ||
    { tail -30 "$b/make.log" >&2; fail "Qt's qmake run failed ($b/make.log)"; }
  make -C "$b/src" -j"$jobs" sub-corelib >>"$b/make.log" 2>&1 ||
    { tail -30 "$b/make.log" >&2; fail "Qt build failed ($b/make.log)"; }
  make -C "$b/src" sub-corelib-install_subtargets sub-moc-install_subtargets sub-rcc-install_subtargets \
    >>"$b/make.log" 2>&1 || { tail -30 "$b/make.log" >&2; fail "Qt install failed"; }
  make -C "$b" install_mkspecs >>"$b/make.log" 2>&1 || { tail -30 "$b/make.log" >&2; fail "Qt mkspecs install failed"; }
  # Qt's CMake package insists on qmake being there, though nothing here runs it.
  cp "$b/bin/qmake" "$prefix/bin/"
}

# Runtime DLLs of the posix-thread toolchain, needed beside every program it builds.
copy_runtime() {
  local gccdir
  gccdir=$(dirname "$("$host-gcc-posix" -print-libgcc-file-name)")
  cp "$gccdir"/libstdc++-6.dll "$gccdir"/libgcc_s_seh-1.dll "$prefix/bin/"
  cp "$("$host-gcc-posix" -print-file-name=libwinpthread-1.dll)" "$prefix/bin/" 2>/dev/null ||
    cp /usr/$host/lib/libwinpthread-1.dll "$prefix/bin/"
}

if [ "${1:-}" = --sources ]; then
  shift
  for c in "${@:-${all[@]}}"; do source_tree "$c"; done
  exit 0
fi
components=("$@")
[ ${#components[@]} -gt 0 ] || components=("${all[@]}")
start_all=$SECONDS
for c in "${components[@]}"; do
  declare -F "build_$c" >/dev/null || fail "unknown component '$c' (${all[*]})"
  stamp=$prefix/.built-$c
  if [ -f "$stamp" ]; then
    echo "build-deps: $c ${version_of[$c]}: cached"
    continue
  fi
  t0=$SECONDS
  b=$cache/build-$key/$c
  rm -rf "$b" && mkdir -p "$b"
  "build_$c" "$b"
  rm -rf "$b"
  touch "$stamp"
  echo "build-deps: $c ${version_of[$c]}: built in $((SECONDS - t0)) s"
done
[ -f "$prefix/bin/libstdc++-6.dll" ] || copy_runtime
echo "build-deps: done in $((SECONDS - start_all)) s; prefix $prefix"
