#pragma once

// Owning holders for FFmpeg objects in the code that does not ship: the tool, its tests and the
// benchmarks. The plug-in keeps its own move-only wrappers.

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace Quenda {
namespace Ffmpeg {

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
// A custom I/O context's buffer is ours, not the context's: avio_context_free leaves it, and
// FFmpeg may have replaced the one we allocated, so the context's current pointer is freed.
struct IoContextDeleter {
    void operator()(AVIOContext* io) const
    {
        if (io != nullptr)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using ScalePtr = std::unique_ptr<SwsContext, ScaleDeleter>;
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextDeleter>;

} // namespace Ffmpeg
} // namespace Quenda
