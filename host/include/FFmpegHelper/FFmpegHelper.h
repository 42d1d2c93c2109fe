#pragma once

#include "Core/HostApi.h"

#include <string>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/avutil.h>
}

namespace Quenda {
namespace Proc {

// Texts for messages and logs; any thread.

// FFmpeg's text of an error code (a negative AVERROR value).
QUENDA_HOST_API std::string GetErrorDescriptionFFMPEG(int error);
// "video", "audio", "subtitle"...; "unknown" for a type FFmpeg has no name for.
QUENDA_HOST_API std::string GetMediaTypeName(AVMediaType type);
// FFmpeg's short codec name ("rawvideo", "pcm_s16le", "mjpeg"...).
QUENDA_HOST_API std::string CodecIDToTextID(AVCodecID codecId);

} // namespace Proc
} // namespace Quenda
