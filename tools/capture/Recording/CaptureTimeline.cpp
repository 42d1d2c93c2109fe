#include "Recording/CaptureTimeline.h"

#include <algorithm>
#include <limits>

namespace Kestrix {
namespace Capture {
namespace {

constexpr std::int64_t US_PER_SECOND = 1000000;

std::int64_t RoundDiv(std::int64_t value, std::int64_t divisor)
{
    return value >= 0 ? (value + divisor / 2) / divisor : -((-value + divisor / 2) / divisor);
}

} // namespace

CaptureTimeline::CaptureTimeline(const Settings& settings) : settings(settings)
{
    video.present = settings.video;
    audio.present = settings.sampleRate > 0;
    if (this->settings.videoIntervalUs <= 0)
        this->settings.videoIntervalUs = US_PER_SECOND / 30;
    this->settings.videoTickUs = std::max<std::int64_t>(1, settings.videoTickUs);
}

void CaptureTimeline::AddVideo(std::int64_t stampUs)
{
    if (!video.present)
        return;
    Add(video, stampUs, video.arrivals, 0);
}

void CaptureTimeline::AddAudio(std::int64_t stampUs, int samples)
{
    if (!audio.present || samples <= 0)
        return;
    audio.received += samples;
    Add(audio, stampUs, audio.received, samples);
}

void CaptureTimeline::Add(Stream& stream, std::int64_t stampUs, std::int64_t position, int samples)
{
    const bool isVideo = &stream == &video;
    for (Pending& earlier : stream.pending) {
        if (earlier.settled)
            continue;
        const std::int64_t between = position - earlier.position;
        const std::int64_t mediaUs = isVideo ? between * settings.videoIntervalUs
                                             : between * US_PER_SECOND / settings.sampleRate;
        earlier.estimate = std::min(earlier.estimate, stampUs - mediaUs);
    }
    Pending entry;
    entry.sequence = stream.arrivals++;
    entry.stamp = stampUs;
    entry.position = position;
    entry.samples = samples;
    entry.estimate = stampUs;
    stream.pending.push_back(entry);
    stream.latestStamp = std::max(stream.latestStamp, stampUs);
}

std::int64_t CaptureTimeline::LookaheadOf(const Stream& stream) const
{
    return &stream == &video ? VIDEO_LOOKAHEAD_US : AUDIO_LOOKAHEAD_US;
}

void CaptureTimeline::Mark(Stream& stream, bool final)
{
    for (Pending& entry : stream.pending) {
        if (entry.settled)
            continue;
        if (!final && stream.latestStamp - entry.stamp < LookaheadOf(stream))
            break;
        entry.settled = true;
    }
    if (!stream.started && !stream.pending.empty() && stream.pending.front().settled
        && stream.pending.front().sequence == 0) {
        stream.started = true;
        stream.start = StartOf(stream, stream.pending.front());
    }
}

std::int64_t CaptureTimeline::StartOf(const Stream& stream, const Pending& first) const
{
    if (&stream == &video)
        return first.estimate;
    return first.estimate - first.samples * US_PER_SECOND / settings.sampleRate;
}

std::vector<CaptureTimeline::Placement> CaptureTimeline::Settle(bool final)
{
    Mark(video, final);
    Mark(audio, final);
    std::vector<Placement> placed;
    if (!haveStart) {
        bool known = true;
        bool any = false;
        std::int64_t latest = 0;
        for (const Stream* stream : {&video, &audio}) {
            if (!stream->present || (final && stream->arrivals == 0))
                continue;
            if (!stream->started) {
                known = false;
                continue;
            }
            // The common start is where both streams have media: the earlier one's lead is cut.
            latest = any ? std::max(latest, stream->start) : stream->start;
            any = true;
        }
        if (!known || !any)
            return placed;
        haveStart = true;
        start = latest;
    }
    auto timeOf = [this](const Stream& stream, const Pending& entry) {
        return &stream == &video ? entry.estimate : entry.estimate - entry.samples * US_PER_SECOND / settings.sampleRate;
    };
    for (;;) {
        const bool videoReady = !video.pending.empty() && video.pending.front().settled;
        const bool audioReady = !audio.pending.empty() && audio.pending.front().settled;
        if (!videoReady && !audioReady)
            break;
        const bool takeVideo = videoReady
            && (!audioReady || timeOf(video, video.pending.front()) <= timeOf(audio, audio.pending.front()));
        Stream& stream = takeVideo ? video : audio;
        const Pending entry = stream.pending.front();
        stream.pending.pop_front();
        placed.push_back(takeVideo ? PlaceVideo(entry) : PlaceAudio(entry));
    }
    return placed;
}

CaptureTimeline::Placement CaptureTimeline::PlaceVideo(const Pending& frame)
{
    Placement placement;
    placement.kind = Kind::Video;
    placement.sequence = frame.sequence;
    const std::int64_t interval = settings.videoIntervalUs;
    const std::int64_t tick = settings.videoTickUs;
    const std::int64_t offset = frame.estimate - start;
    // A frame shows from its instant for one interval: it belongs to the span when the
    // greater part of that interval lies in it, so a span of N intervals holds N frames. An
    // estimate is never early but may be late by the scheduling a loaded machine left in it:
    // at the end a frame counts up to the span's end, as long as the span has room for it.
    const std::int64_t room = settings.spanUs > 0 ? RoundDiv(settings.spanUs, interval) : 0;
    if (offset < -interval / 2 || (settings.spanUs > 0 && (offset >= settings.spanUs || videoKept >= room))) {
        placement.dropped = true;
        return placement;
    }
    // The first frame within half an interval of the common start starts the stream with it.
    std::int64_t pts = !videoPlaced && offset < interval / 2 ? 0 : std::max<std::int64_t>(0, RoundDiv(offset, tick) * tick);
    if (videoPlaced && pts <= lastVideoPts)
        pts = lastVideoPts + tick;
    if (settings.spanUs > 0 && pts >= settings.spanUs) {
        placement.dropped = true;
        return placement;
    }
    videoPlaced = true;
    ++videoKept;
    lastVideoPts = pts;
    placement.ptsUs = pts;
    placement.durationUs = settings.spanUs > 0 ? std::min(interval, settings.spanUs - pts) : interval;
    // The frame that fills the span's last slot shows until the span ends: the first frame
    // starts the span even when it came a little late, so the others may sit a little early.
    if (settings.spanUs > 0 && videoKept == room)
        placement.durationUs = settings.spanUs - pts;
    return placement;
}

std::int64_t CaptureTimeline::VideoSlotsEmpty() const
{
    if (!video.present || settings.spanUs <= 0)
        return 0;
    return std::max<std::int64_t>(0, RoundDiv(settings.spanUs, settings.videoIntervalUs) - videoKept);
}

CaptureTimeline::Placement CaptureTimeline::PlaceAudio(const Pending& packet)
{
    Placement placement;
    placement.kind = Kind::Audio;
    placement.sequence = packet.sequence;
    const std::int64_t rate = settings.sampleRate;
    const std::int64_t tolerance = GAP_TOLERANCE_US * rate / US_PER_SECOND;
    const std::int64_t belongs = RoundDiv((packet.estimate - start) * rate, US_PER_SECOND) - packet.samples;
    std::int64_t silenceStart = audioNext;
    std::int64_t objectStart = audioNext;
    bool resync = false;
    if (!audioPlaced) {
        // The first samples start where they belong: before the common start they are cut.
        silenceStart = 0;
        objectStart = belongs > tolerance || belongs < 0 ? belongs : 0;
        audioPlaced = true;
    } else if (belongs - audioNext > tolerance) {
        objectStart = belongs;
        resync = true;
    } else if (audioNext - belongs > tolerance) {
        // More samples than the stamps allow: the device's clock runs fast. Going back would
        // overlap what is written, so the count goes on.
        audioAhead = std::max(audioAhead, audioNext - belongs);
    }
    audioNext = objectStart + packet.samples;

    const std::int64_t limit = settings.spanUs > 0 ? RoundDiv(settings.spanUs * rate, US_PER_SECOND) : std::numeric_limits<std::int64_t>::max();
    const std::int64_t silenceFrom = std::max<std::int64_t>(silenceStart, 0);
    const std::int64_t silenceTo = std::min(objectStart, limit);
    placement.silence = std::max<std::int64_t>(0, silenceTo - silenceFrom);
    const std::int64_t keepFrom = std::max<std::int64_t>(objectStart, 0);
    const std::int64_t keepTo = std::min(objectStart + packet.samples, limit);
    placement.keep = static_cast<int>(std::max<std::int64_t>(0, keepTo - keepFrom));
    placement.skip = static_cast<int>(std::min<std::int64_t>(packet.samples, keepFrom - objectStart));
    placement.position = placement.silence > 0 ? silenceFrom : keepFrom;
    placement.dropped = placement.silence == 0 && placement.keep == 0;
    if (resync && placement.silence > 0) {
        ++resyncs;
        gapSamples += placement.silence;
    }
    return placement;
}

bool CaptureTimeline::SpanReceived() const
{
    if (settings.spanUs <= 0 || !haveStart)
        return false;
    for (const Stream* stream : {&video, &audio}) {
        if (stream->present && stream->latestStamp < start + settings.spanUs + LookaheadOf(*stream))
            return false;
    }
    return true;
}

} // namespace Capture
} // namespace Kestrix
