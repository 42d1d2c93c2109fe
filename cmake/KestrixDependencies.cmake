find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavdevice libavformat libavcodec libavutil libavfilter libswscale)
find_package(Boost 1.74 REQUIRED COMPONENTS thread system chrono)
find_package(Qt5 5.15 REQUIRED COMPONENTS Core)
find_package(glog 0.6 REQUIRED)
find_package(Threads REQUIRED)

find_path(LIBYUV_INCLUDE_DIR libyuv.h REQUIRED)
find_library(LIBYUV_LIBRARY yuv REQUIRED)
add_library(kestrix::libyuv UNKNOWN IMPORTED)
set_target_properties(kestrix::libyuv PROPERTIES
  IMPORTED_LOCATION ${LIBYUV_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${LIBYUV_INCLUDE_DIR})

if(KESTRIX_BUILD_TESTS)
  find_package(GTest 1.12 REQUIRED)
endif()
if(KESTRIX_BUILD_BENCH)
  find_package(benchmark 1.7 REQUIRED)
endif()
