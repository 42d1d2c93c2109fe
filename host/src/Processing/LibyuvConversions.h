#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace Quenda {
namespace Proc {

// Conversions libyuv does for the common camera formats, a few times faster than libswscale.
// Beware the names: libyuv names packed RGB by the order in a little-endian word, FFmpeg by
// memory order, so FFmpeg's BGR24 is libyuv's RGB24 and FFmpeg's BGRA is libyuv's ARGB.
typedef int (*LibyuvConversion)(const AVFrame& source, AVFrame& target);

// The conversion of source into target, or null when libyuv has none.
LibyuvConversion FindLibyuvConversion(AVPixelFormat source, AVPixelFormat target);

} // namespace Proc
} // namespace Quenda
