#pragma once

#include "FFmpegHolders.h"
#include "RangeConversions.h"

namespace Quenda {
namespace Proc {

// Converts the frames of one stream (one source format and size) into one target format. Made
// once per stream: it keeps the libswscale context and a pool of output buffers, so a frame
// costs no allocation once the pool is warm. Converted frames hold pool buffers by reference
// and may outlive this object.
class FrameConversion {
public:
    // Throws ProcessorException when neither libyuv nor libswscale converts the pair. A
    // full-range YUV source (JPEG's 0..255, as MJPEG decodes) is brought to the limited range
    // (16..235) the target formats carry; libyuv's rows do not convert range: the camera
    // formats go through the one-pass range conversion, the rest through libswscale.
    FrameConversion(AVPixelFormat source, int width, int height, AVPixelFormat target, bool fullRange = false);

    bool Matches(AVPixelFormat source, int width, int height, AVPixelFormat target, bool fullRange = false) const;
    // Whether the frame's samples are full range: a JPEG pixel format, or a YUV frame so tagged.
    static bool IsFullRange(const AVFrame& frame);
    enum class Route { Libyuv, RangePass, Libswscale };
    Route Taken() const { return route; }
    // A new frame in the target format with source's properties. Throws ProcessorException or
    // Core::MemoryException.
    FramePtr Convert(const AVFrame& source);

private:
    AVPixelFormat sourceFormat;
    AVPixelFormat targetFormat;
    bool fullRange;
    int width;
    int height;
    int bufferSize;
    Route route;
    // The libyuv or range pass function; null on the libswscale route.
    LibyuvConversion direct;
    ScaleContextPtr scale;
    BufferPoolPtr pool;
};

} // namespace Proc
} // namespace Quenda
