# Cross-compiling for 64-bit Windows with mingw-w64's posix-thread compilers (std::thread and
# the rest of the C++ threading library need them). KESTRIX_WINDOWS_PREFIX names the folder
# windows/build-deps.sh built the dependencies into.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KESTRIX_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KESTRIX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTRIX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTRIX_MINGW_TRIPLET}-windres)

set(KESTRIX_WINDOWS_PREFIX "" CACHE PATH "Where windows/build-deps.sh installed the dependencies")
# Try-compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRIX_WINDOWS_PREFIX)

# Find-root mode: libraries and headers only from the mingw sysroot and the dependency prefix,
# programs (moc, pkg-config) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KESTRIX_MINGW_TRIPLET})
if(KESTRIX_WINDOWS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${KESTRIX_WINDOWS_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${KESTRIX_WINDOWS_PREFIX})
  # FFmpeg's .pc files, and never the build machine's.
  set(ENV{PKG_CONFIG_LIBDIR} ${KESTRIX_WINDOWS_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
