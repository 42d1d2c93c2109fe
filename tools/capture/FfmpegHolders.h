/*
 * Ties the lifetime of FFmpeg objects to unique_ptr, with each deleter calling the release
 * function that FFmpeg pairs with the type, and turns FFmpeg error codes into text.
 */
#pragma once

// Owning holders for the FFmpeg objects the tool's writers make.

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace Kestrix {
namespace Capture {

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
struct IoContextDeleter {
    void operator()(AVIOContext* io) const
    {
        // avio_context_free does not release the buffer, so that goes first, while the context can
        // still be read. The pointer is taken from the context because libavformat may have
        // replaced the buffer given at allocation.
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

inline std::string ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // For a code it does not know, av_strerror still writes a generic message.
    av_strerror(code, text, sizeof(text));
    return text;
}

} // namespace Capture
} // namespace Kestrix
