#pragma once

#include "FFmpegHolders.h"
#include "LibyuvConversions.h"

namespace Quenda {
namespace Proc {

// Converts the frames of one stream (one source format and size) into one target format. Made
// once per stream: it keeps the libswscale context and a pool of output buffers, so a frame
// costs no allocation once the pool is warm. Converted frames hold pool buffers by reference
// and may outlive this object.
class FrameConversion {
public:
    // Throws ProcessorException when neither libyuv nor libswscale converts the pair.
    FrameConversion(AVPixelFormat source, int width, int height, AVPixelFormat target);

    bool Matches(AVPixelFormat source, int width, int height, AVPixelFormat target) const;
    bool UsesLibyuv() const { return libyuv != nullptr; }
    // A new frame in the target format with source's properties. Throws ProcessorException or
    // Core::MemoryException.
    FramePtr Convert(const AVFrame& source);

private:
    AVPixelFormat sourceFormat;
    AVPixelFormat targetFormat;
    int width;
    int height;
    int bufferSize;
    LibyuvConversion libyuv;
    ScaleContextPtr scale;
    BufferPoolPtr pool;
};

} // namespace Proc
} // namespace Quenda
