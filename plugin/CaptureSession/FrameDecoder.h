#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace Quenda {
namespace Kestrix {
namespace DShow {

// One packet in, at most one frame out: a packet that completes no frame, and a decoding error,
// give false with "Audio frame not ready" / "Video frame not ready" (level 4000). Worker thread.
bool DecodeAudio(AVCodecContext* context, AVFrame* frame, const AVPacket& packet);
bool DecodeVideo(AVCodecContext* context, AVFrame* frame, const AVPacket& packet);

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
