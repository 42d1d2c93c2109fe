#pragma once

// Owning holders for the FFmpeg objects the tool's writers make.

#include "FfmpegDeleters.h"

#include <string>

extern "C" {
#include <libavutil/error.h>
}

namespace Kestrix {
namespace Capture {

using Quenda::Ffmpeg::CodecContextPtr;
using Quenda::Ffmpeg::FramePtr;
using Quenda::Ffmpeg::IoContextPtr;
using Quenda::Ffmpeg::PacketPtr;
using Quenda::Ffmpeg::ScalePtr;

inline std::string ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

} // namespace Capture
} // namespace Kestrix
