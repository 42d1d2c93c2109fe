#include "CaptureSession/FrameDecoder.h"

#include <glog/logging.h>

namespace Quenda {
namespace Kestrix {
namespace DShow {

namespace {

// FFmpeg 5.1 has no one-call decoders any more. Sending the packet once and taking at most one
// frame keeps their rhythm: a packet is fed once (what the decoder did not take is not fed
// again) and a packet that completes no frame is "not ready". A decoder that still holds a frame
// from before refuses the packet with EAGAIN; that frame is handed out instead, so the decoder
// never stays blocked.
bool DecodeOnce(AVCodecContext* context, AVFrame* frame, const AVPacket& packet)
{
    const int sent = avcodec_send_packet(context, &packet);
    if (sent < 0 && sent != AVERROR(EAGAIN))
        return false;
    return avcodec_receive_frame(context, frame) >= 0;
}

} // namespace

bool DecodeAudio(AVCodecContext* context, AVFrame* frame, const AVPacket& packet)
{
    if (DecodeOnce(context, frame, packet))
        return true;
    VLOG(4000) << "Audio frame not ready";
    return false;
}

bool DecodeVideo(AVCodecContext* context, AVFrame* frame, const AVPacket& packet)
{
    if (DecodeOnce(context, frame, packet))
        return true;
    VLOG(4000) << "Video frame not ready";
    return false;
}

Proc::SafeFrame ReuseFrame(std::optional<Proc::SafeFrame>& slot)
{
    if (!slot)
        slot.emplace();
    return Proc::SafeFrame::Borrowing(slot->Get());
}

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
