#include "RawVideoFeed.h"

#include "SourceGraph.h"

extern "C" {
#include <libavutil/mem.h>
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
    InputContext source = OpenLavfi(BuildVideoGraph(choice, choice.delivery.pixelFormat), error);
    if (!source)
        return nullptr;
    return std::unique_ptr<RawVideoFeed>(new RawVideoFeed(choice, std::move(source)));
}

RawVideoFeed::RawVideoFeed(const VideoChoice& choice, InputContext source)
    : choice(choice)
    , source(std::move(source))
{
}

int RawVideoFeed::Describe(AVStream& stream)
{
    const int copied = avcodec_parameters_copy(stream.codecpar, source->streams[0]->codecpar);
    if (copied < 0)
        return copied;
    AVCodecParameters& parameters = *stream.codecpar;
    parameters.codec_tag = choice.delivery.codecTag;
    if (choice.delivery.bottomUp) {
        parameters.bits_per_coded_sample = 24;
        parameters.extradata = static_cast<std::uint8_t*>(av_mallocz(sizeof(kBottomUp) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (parameters.extradata == nullptr)
            return AVERROR(ENOMEM);
        std::memcpy(parameters.extradata, kBottomUp, sizeof(kBottomUp));
        parameters.extradata_size = sizeof(kBottomUp);
    }
    stream.time_base = source->streams[0]->time_base;
    return 0;
}

int RawVideoFeed::Next(AVPacket& packet)
{
    return av_read_frame(source.get(), &packet);
}

} // namespace CaptureSources
} // namespace Emulation
