/*
 * Plays StreamFeeds out in real time. Open describes each feed on the AVFormatContext and then
 * starts one thread per stream; Deliver makes a packet, sleeps until it is due on the steady clock
 * and offers it to the PacketBuffer, from which Read takes. The streams, start and endMs are set
 * before the first thread starts and don't change afterwards, so the threads read them without a
 * lock; stopMutex guards the stopping flag. The destructor has to join the threads before the
 * members they use go away.
 */
#include "PacedInput.h"

#include "EncodedVideoFeed.h"
#include "PcmFeed.h"
#include "RawVideoFeed.h"
#include "SourceLookup.h"

#include "Emulation/ReadGate.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <pthread.h>

#include <algorithm>
#include <functional>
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

// Pacing goes by dts where there is one, because packets leave an encoder in decoding order and
// with B-frames their pts jumps back and forth. A packet with neither stamp counts as 0.
std::int64_t StampOf(const AVPacket& packet)
{
    return packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts != AV_NOPTS_VALUE ? packet.pts : 0;
}

} // namespace

PacedInput::PacedInput(AVFormatContext& context, std::size_t streamCount)
    : buffer(context, streamCount)
{
}

int PacedInput::Open(AVFormatContext& context, const CaptureRequest& request, std::unique_ptr<PacedInput>& opened)
{
    std::unique_ptr<PacedInput> input(new PacedInput(context, std::size_t(request.video ? 1 : 0) + (request.audio ? 1 : 0)));
    const auto add = [&](std::unique_ptr<StreamFeed> feed, const DeliveryFaults& faults, const DevicePresence& device,
                         const std::string& name) {
        AVStream* stream = avformat_new_stream(&context, nullptr);
        if (stream == nullptr)
            return AVERROR(ENOMEM);
        const int described = feed->Describe(*stream);
        if (described < 0)
            return described;
        auto paced = std::make_unique<Stream>();
        paced->feed = std::move(feed);
        paced->index = stream->index;
        paced->video = device.video;
        paced->deviceName = name;
        paced->timeBase = stream->time_base;
        paced->lateMs = faults.firstFrameLateMs;
        paced->device = device;
        paced->gate = faults.gate;
        // One end serves the whole input: with 5000 ms for video and 3000 ms for audio, both
        // streams end at 3000. A fault value of 0 means no end and leaves endMs alone.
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
        error = add(std::move(feed), request.video->faults, request.video->device, request.videoDevice);
        if (error < 0)
            return error;
        AVStream* stream = context.streams[context.nb_streams - 1];
        stream->avg_frame_rate = stream->r_frame_rate = request.video->frameRate;
    }
    if (request.audio) {
        error = add(std::make_unique<PcmFeed>(*request.audio), request.audio->faults, request.audio->device, request.audioDevice);
        if (error < 0)
            return error;
        input->streams.back()->dueWhenFull = true;
    }
    // Threads start only once all streams are in place, and they count from this one instant,
    // which keeps audio and video aligned. The reference given to Deliver stays valid because each
    // Stream is held by pointer.
    input->start = Clock::now();
    for (const std::unique_ptr<Stream>& stream : input->streams)
        input->devices.emplace_back(&PacedInput::Deliver, input.get(), std::ref(*stream));
    opened = std::move(input);
    return 0;
}

PacedInput::~PacedInput()
{
    {
        // Set under the mutex, so a device thread can't miss the signal between checking the flag
        // and going to sleep.
        const std::lock_guard<std::mutex> lock(stopMutex);
        stopping = true;
    }
    stopSignal.notify_all();
    for (std::thread& device : devices)
        device.join();
}

// The device's thread: each packet is made, held until its time comes, and handed over.
void PacedInput::Deliver(Stream& stream)
{
    // Named so that a thread left behind, in a debugger or a check of the process's threads,
    // says whose it is.
    pthread_setname_np(pthread_self(), stream.video ? "emu-video-dev" : "emu-audio-dev");
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr) {
        buffer.End(AVERROR(ENOMEM));
        return;
    }
    bool started = false;
    std::int64_t firstStamp = 0;
    const std::int64_t late = av_rescale_q(stream.lateMs, AVRational{1, 1000}, stream.timeBase);
    for (;;) {
        const int result = stream.feed->Next(*packet);
        if (result < 0) {
            buffer.End(result);
            break;
        }
        const std::int64_t stamp = StampOf(*packet);
        if (!started) {
            started = true;
            // Times count from the first stamp, so a stream whose dts starts below zero, as
            // B-frames can make it, still begins on time.
            firstStamp = stamp;
        }
        const std::int64_t filled = stream.dueWhenFull && packet->duration > 0 ? packet->duration : 0;
        const std::int64_t offsetUs = av_rescale_q(stamp - firstStamp + filled, stream.timeBase, AVRational{1, 1000000});
        // A first audio packet of 480 samples in a 1/48000 time base has filled 480 and offsetUs
        // 10000; with lateMs 200 it is due 210 ms after start.
        const Clock::time_point due = start + std::chrono::milliseconds(stream.lateMs) + std::chrono::microseconds(offsetUs);
        // A packet due exactly at the end isn't delivered: at 30 frames per second, no lateness
        // and an end of 1000 ms, frames 0 to 29 go out and frame 30 ends the stream.
        if (endMs > 0 && due >= start + std::chrono::milliseconds(endMs)) {
            buffer.End(AVERROR_EOF);
            break;
        }
        {
            std::unique_lock<std::mutex> lock(stopMutex);
            if (stopSignal.wait_until(lock, due, [this] { return stopping; }))
                break;
        }
        // A device that left the machine makes nothing more.
        if (!IsPresent(stream.device))
            break;
        // The lateness goes into the stamps as well as into the due time: 200 ms in a 1/30 time
        // base moves them by 6 ticks.
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts += late;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts += late;
        packet->stream_index = stream.index;
        buffer.Offer(*packet, stream.deviceName, stream.video);
    }
    av_packet_free(&packet);
}

bool PacedInput::AllPresent() const
{
    for (const std::unique_ptr<Stream>& stream : streams)
        if (!IsPresent(stream->device))
            return false;
    return true;
}

int PacedInput::Read(AVPacket& packet, bool nonBlocking)
{
    if (streams.empty())
        return AVERROR_EOF;
    for (const std::unique_ptr<Stream>& stream : streams)
        if (stream->gate)
            stream->gate->Pass();
    // Presence is checked before each wait of at most 10 ms, so an unplug ends a waiting read
    // after about one slice, even with packets still buffered. A positive result from Take means
    // nothing has come yet; 0 and errors go straight back.
    for (;;) {
        if (!AllPresent())
            return AVERROR(EIO);
        const int taken = buffer.Take(packet, nonBlocking ? std::chrono::milliseconds(0) : kWaitSlice);
        if (taken <= 0)
            return taken;
        if (nonBlocking)
            return AVERROR(EAGAIN);
    }
}

} // namespace CaptureSources
} // namespace Emulation
