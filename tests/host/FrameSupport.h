#pragma once

#include "FfmpegDeleters.h"

#include <cstring>

extern "C" {
#include <libavutil/frame.h>
}

namespace Quenda {
namespace TestSupport {

using Ffmpeg::FramePtr;

// A reference-counted frame as a decoder delivers it, every byte of every plane set to fill.
inline FramePtr MakeFrame(AVPixelFormat format, int width, int height, int fill = 0)
{
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane]; ++plane)
        memset(frame->buf[plane]->data, fill, frame->buf[plane]->size);
    return frame;
}

} // namespace TestSupport
} // namespace Quenda
