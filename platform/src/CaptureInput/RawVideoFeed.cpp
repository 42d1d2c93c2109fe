/*
 * Turns the frames of a camera's filter graph into rawvideo packets. Open builds the graph and one
 * AVFrame, which Next refills on each call, marks white when a marker is due and copies into a new
 * packet. Describe and the graph both act on bottomUp: the graph flips the rows, and the extradata
 * tells the decoder to flip them back, so the two must change together.
 */
#include "RawVideoFeed.h"

#include "CaptureMarker.h"
#include "SourceGraph.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>

namespace Emulation {
namespace CaptureSources {

namespace {

// What FFmpeg's raw decoder looks for at the end of the extradata to turn a DIB's rows over.
const char kBottomUp[] = "BottomUp";

} // namespace

std::unique_ptr<RawVideoFeed> RawVideoFeed::Open(const VideoChoice& choice, int& error)
{
    std::unique_ptr<FilterSource> source = FilterSource::Open(BuildVideoGraph(choice, choice.delivery.pixelFormat), error);
    if (!source)
        return nullptr;
    std::unique_ptr<RawVideoFeed> feed(new RawVideoFeed(choice, std::move(source)));
    // The constructor cannot report a failed av_frame_alloc, so it is checked here, before
    // anything uses the frame.
    if (feed->frame == nullptr) {
        error = AVERROR(ENOMEM);
        return nullptr;
    }
    return feed;
}

RawVideoFeed::RawVideoFeed(const VideoChoice& choice, std::unique_ptr<FilterSource> source)
    : choice(choice)
    , source(std::move(source))
    , frame(av_frame_alloc())
{
}

RawVideoFeed::~RawVideoFeed()
{
    av_frame_free(&frame);
}

int RawVideoFeed::Describe(AVStream& stream)
{
    AVCodecParameters& parameters = *stream.codecpar;
    parameters.codec_type = AVMEDIA_TYPE_VIDEO;
    parameters.codec_id = AV_CODEC_ID_RAWVIDEO;
    parameters.format = choice.delivery.pixelFormat;
    parameters.width = choice.width;
    parameters.height = choice.height;
    parameters.codec_tag = choice.delivery.codecTag;
    parameters.sample_aspect_ratio = source->SampleAspectRatio();
    // Bits averaged over all planes, without padding: 12 for NV12, 16 for YUYV422, 24 for BGR24.
    parameters.bits_per_coded_sample = av_get_bits_per_pixel(av_pix_fmt_desc_get(choice.delivery.pixelFormat));
    if (choice.delivery.bottomUp) {
        // FFmpeg's readers may run past the end of extradata, hence the zeroed padding; it must
        // come from av_malloc's family because the codec parameters free it.
        parameters.extradata = static_cast<std::uint8_t*>(av_mallocz(sizeof(kBottomUp) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (parameters.extradata == nullptr)
            return AVERROR(ENOMEM);
        std::memcpy(parameters.extradata, kBottomUp, sizeof(kBottomUp));
        // Nine bytes: the terminating NUL counts, since the decoder compares it too. The padding
        // stays out of the size.
        parameters.extradata_size = sizeof(kBottomUp);
    }
    stream.time_base = source->TimeBase();
    stream.sample_aspect_ratio = parameters.sample_aspect_ratio;
    return 0;
}

int RawVideoFeed::Next(AVPacket& packet)
{
    int result = source->Next(*frame);
    if (result < 0)
        return result;
    if (CaptureMarker::IsMarkedFrame(frame->pts, source->TimeBase(), choice.frameRate, choice.faults.markerEveryMs)
        && (result = CaptureMarker::PaintWhite(*frame)) < 0)
        return result;
    const auto format = static_cast<AVPixelFormat>(frame->format);
    // Alignment 1 means no row padding: 640x480 in NV12 takes 460800 bytes.
    const int size = av_image_get_buffer_size(format, frame->width, frame->height, 1);
    // A size of 0 must become an error, as returning it would read as success with no packet made.
    if (size <= 0)
        return size < 0 ? size : AVERROR_BUG;
    result = av_new_packet(&packet, size);
    if (result < 0)
        return result;
    result = av_image_copy_to_buffer(packet.data, size, frame->data, frame->linesize, format, frame->width, frame->height, 1);
    if (result < 0)
        return result;
    packet.pts = packet.dts = frame->pts;
    // One frame's length in stream ticks: 25 frames a second in a 1/1000 base would give 40.
    packet.duration = av_rescale_q(1, AVRational{choice.frameRate.den, choice.frameRate.num}, source->TimeBase());
    packet.flags |= AV_PKT_FLAG_KEY;
    return 0;
}

} // namespace CaptureSources
} // namespace Emulation
