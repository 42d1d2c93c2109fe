#pragma once

#include "ffmpeg/SafeFrame.h"

#include <optional>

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

// The stream's frame structure for the next packet, made in slot on first use. The wrapper
// returned only borrows it: it drops the decoded data when the packet is done and leaves the
// structure for the next one, so no frame is allocated per packet.
Proc::SafeFrame ReuseFrame(std::optional<Proc::SafeFrame>& slot);

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
