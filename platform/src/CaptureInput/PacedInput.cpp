#include "PacedInput.h"

#include "EncodedVideoFeed.h"
#include "PcmFeed.h"
#include "RawVideoFeed.h"
#include "SourceLookup.h"

#include "Emulation/ReadGate.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <thread>

namespace Emulation {
namespace CaptureSources {

namespace {

// How long a wait for the next packet goes before it looks again for an unplug. As FFmpeg's dshow
// input, a read waits for its packet whatever the interrupt callback says.
constexpr std::chrono::milliseconds kWaitSlice(10);

std::unique_ptr<StreamFeed> VideoFeedOf(const VideoChoice& video, int& error)
{
    if (video.delivery.coding == VideoCoding::Raw)
        return RawVideoFeed::Open(video, error);
    return EncodedVideoFeed::Open(video, error);
}

std::int64_t StampOf(const AVPacket& packet)
{
    return packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts != AV_NOPTS_VALUE ? packet.pts : 0;
}

} // namespace

int PacedInput::Open(AVFormatContext& context, const CaptureRequest& request, std::unique_ptr<PacedInput>& opened)
{
    std::unique_ptr<PacedInput> input(new PacedInput);
    const auto add = [&](std::unique_ptr<StreamFeed> feed, const DeliveryFaults& faults, const DevicePresence& device) {
        AVStream* stream = avformat_new_stream(&context, nullptr);
        if (stream == nullptr)
            return AVERROR(ENOMEM);
        const int described = feed->Describe(*stream);
        if (described < 0)
            return described;
        Stream paced;
        paced.feed = std::move(feed);
        paced.index = stream->index;
        paced.timeBase = stream->time_base;
        paced.lateMs = faults.firstFrameLateMs;
        paced.device = device;
        paced.gate = faults.gate;
        paced.ahead = av_packet_alloc();
        if (paced.ahead == nullptr)
            return AVERROR(ENOMEM);
        if (faults.endAfterMs > 0)
            input->endMs = input->endMs == 0 ? faults.endAfterMs : std::min(input->endMs, faults.endAfterMs);
        input->streams.push_back(std::move(paced));
        return 0;
    };
    int error = 0;
    if (request.video) {
        std::unique_ptr<StreamFeed> feed = VideoFeedOf(*request.video, error);
        if (!feed)
            return error;
        error = add(std::move(feed), request.video->faults, request.video->device);
        if (error < 0)
            return error;
        AVStream* stream = context.streams[context.nb_streams - 1];
        stream->avg_frame_rate = stream->r_frame_rate = request.video->frameRate;
    }
    if (request.audio) {
        error = add(std::make_unique<PcmFeed>(*request.audio), request.audio->faults, request.audio->device);
        if (error < 0)
            return error;
        input->streams.back().dueWhenFull = true;
    }
    input->start = Clock::now();
    opened = std::move(input);
    return 0;
}

PacedInput::~PacedInput()
{
    for (Stream& stream : streams)
        av_packet_free(&stream.ahead);
}

int PacedInput::Fill(Stream& stream)
{
    if (stream.haveAhead)
        return 0;
    const int result = stream.feed->Next(*stream.ahead);
    if (result < 0)
        return result;
    const std::int64_t stamp = StampOf(*stream.ahead);
    if (!stream.started) {
        stream.started = true;
        stream.firstStamp = stamp;
    }
    const std::int64_t filled = stream.dueWhenFull && stream.ahead->duration > 0 ? stream.ahead->duration : 0;
    const std::int64_t offsetUs
        = av_rescale_q(stamp - stream.firstStamp + filled, stream.timeBase, AVRational{1, 1000000});
    stream.due = start + std::chrono::milliseconds(stream.lateMs) + std::chrono::microseconds(offsetUs);
    const std::int64_t late = av_rescale_q(stream.lateMs, AVRational{1, 1000}, stream.timeBase);
    if (stream.ahead->pts != AV_NOPTS_VALUE)
        stream.ahead->pts += late;
    if (stream.ahead->dts != AV_NOPTS_VALUE)
        stream.ahead->dts += late;
    stream.ahead->stream_index = stream.index;
    stream.haveAhead = true;
    return 0;
}

bool PacedInput::AllPresent() const
{
    for (const Stream& stream : streams)
        if (!IsPresent(stream.device))
            return false;
    return true;
}

int PacedInput::Read(AVPacket& packet)
{
    if (streams.empty())
        return AVERROR_EOF;
    for (Stream& stream : streams)
        if (stream.gate)
            stream.gate->Pass();
    for (Stream& stream : streams) {
        const int filled = Fill(stream);
        if (filled < 0)
            return filled;
    }
    Stream* next = &streams.front();
    for (Stream& stream : streams)
        if (stream.due < next->due)
            next = &stream;
    if (endMs > 0 && next->due >= start + std::chrono::milliseconds(endMs))
        return AVERROR_EOF;
    for (;;) {
        if (!AllPresent())
            return AVERROR(EIO);
        const Clock::time_point now = Clock::now();
        if (now >= next->due)
            break;
        std::this_thread::sleep_for(std::min<Clock::duration>(next->due - now, kWaitSlice));
    }
    av_packet_move_ref(&packet, next->ahead);
    next->haveAhead = false;
    return 0;
}

} // namespace CaptureSources
} // namespace Emulation
