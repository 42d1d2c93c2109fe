/*
 * Turns one video frame into a PNG or JPEG image. WriteStill picks the encoder, converts the
 * pixels to the format set for it, encodes them into a single packet and hands that to the output.
 * Each failure on the way is thrown as a RunError that starts with the output's path.
 */
#include "Recording/StillWriter.h"

#include "CommandLine/ToolError.h"
#include "Output/OutputFile.h"
#include "Recording/FfmpegHolders.h"

#include <cstring>

namespace Kestrix {
namespace Capture {
namespace {

// Visually lossless for a still; FFmpeg's scale runs 2 (best) to 31.
constexpr int JPEG_QUALITY = 2;

} // namespace

// The match is exact, so "PNG" or ".png" with its dot yields nothing.
std::optional<StillFormat> StillFormatForExtension(const std::string& extension)
{
    if (extension == "png")
        return StillFormat::Png;
    if (extension == "jpg" || extension == "jpeg")
        return StillFormat::Jpeg;
    return std::nullopt;
}

void WriteStill(OutputFile& output, StillFormat still, const AVFrame& frame)
{
    const std::string& path = output.Path();
    const bool png = still == StillFormat::Png;
    const AVCodec* codec = avcodec_find_encoder(png ? AV_CODEC_ID_PNG : AV_CODEC_ID_MJPEG);
    if (codec == nullptr)
        throw RunError(path + (png ? ": this FFmpeg has no PNG encoder" : ": this FFmpeg has no JPEG encoder"));
    // Full-range 4:2:0 is what JPEG files carry.
    const AVPixelFormat pixelFormat = png ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_YUVJ420P;
    CodecContextPtr context(avcodec_alloc_context3(codec));
    context->width = frame.width;
    context->height = frame.height;
    context->pix_fmt = pixelFormat;
    // The encoder does not open without a time base; a single picture has no timing, so the rate
    // itself is arbitrary.
    context->time_base = {1, 25};
    if (!png) {
        context->flags |= AV_CODEC_FLAG_QSCALE;
        // The quality is given in lambda units: scale 2 becomes 118 * 2 = 236.
        context->global_quality = FF_QP2LAMBDA * JPEG_QUALITY;
    }
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        throw RunError(path + ": cannot open the image encoder");

    FramePtr converted(av_frame_alloc());
    converted->format = pixelFormat;
    converted->width = frame.width;
    converted->height = frame.height;
    // With a fixed scale the encoder takes the quality from the frame, so the context's value has
    // to be copied there.
    if (!png)
        converted->quality = context->global_quality;
    // Source and target sizes are equal, so only the pixel format changes.
    ScalePtr scale(sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
        frame.height, pixelFormat, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scale || av_frame_get_buffer(converted.get(), 0) < 0)
        throw RunError(path + ": cannot convert the frame for the image");
    sws_scale(scale.get(), frame.data, frame.linesize, 0, frame.height, converted->data, converted->linesize);

    PacketPtr packet(av_packet_alloc());
    // Neither encoder holds frames back on the context's default single thread, so one send yields
    // its packet without a flush.
    if (avcodec_send_frame(context.get(), converted.get()) < 0 || avcodec_receive_packet(context.get(), packet.get()) < 0)
        throw RunError(path + ": cannot encode the image");

    // Opened only now, so a failed conversion or encoding never opens the output.
    output.Open();
    if (!output.Write(packet->data, static_cast<std::size_t>(packet->size)))
        throw RunError(path + ": cannot write the file (" + std::strerror(output.Error()) + ")");
}

} // namespace Capture
} // namespace Kestrix
