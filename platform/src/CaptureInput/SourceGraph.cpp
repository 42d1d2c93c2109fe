#include "SourceGraph.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <sstream>

// lavfi peeks every output on each read and hands out the earliest timestamp, so a chain that
// sleeps stalls all of them. Every chain is paced by realtime/arealtime only, and a device that
// is late gets its lateness in its timestamps: the other outputs go on flowing and lavfi holds
// the late one back until the others catch up. Only the least late chain is delayed for real
// (paced frames dropped by trim), which stalls nothing that would flow before it anyway. An end
// of delivery trims every chain, so the whole input ends, as a read failure after an unplug.

namespace Emulation {
namespace CaptureSources {

namespace {

std::string Seconds(std::int64_t ms)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%" PRId64 ".%03" PRId64, ms / 1000, ms % 1000);
    return text;
}

const char* PatternFilter(VideoPattern pattern)
{
    switch (pattern) {
    case VideoPattern::TestSource:
        return "testsrc";
    case VideoPattern::SmpteBars:
        return "smptebars";
    case VideoPattern::RgbTestSource:
        return "rgbtestsrc";
    case VideoPattern::Black:
        return "color=c=black";
    case VideoPattern::TestSource2:
        break;
    }
    return "testsrc2";
}

const char* SampleFormatName(int bitsPerSample)
{
    if (bitsPerSample == 8)
        return av_get_sample_fmt_name(AV_SAMPLE_FMT_U8);
    if (bitsPerSample == 16)
        return av_get_sample_fmt_name(AV_SAMPLE_FMT_S16);
    return av_get_sample_fmt_name(AV_SAMPLE_FMT_S32);
}

std::string LayoutName(int channels)
{
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    char text[64] = {};
    av_channel_layout_describe(&layout, text, sizeof(text));
    av_channel_layout_uninit(&layout);
    return text;
}

struct Timing {
    std::int64_t lateMs;
    bool delayForReal;
    std::int64_t endMs;
};

void AppendTiming(std::ostringstream& chain, const Timing& timing, const char* prefix)
{
    chain << "," << prefix << "realtime";
    if (timing.lateMs > 0) {
        if (timing.delayForReal)
            chain << "," << prefix << "trim=start=" << Seconds(timing.lateMs);
        else
            chain << "," << prefix << "setpts=PTS+" << Seconds(timing.lateMs) << "/TB";
    }
    if (timing.endMs > 0)
        chain << "," << prefix << "trim=end=" << Seconds(timing.endMs);
}

} // namespace

std::string BuildSourceGraph(const VideoChoice* video, const AudioChoice* audio)
{
    std::int64_t minLate = std::numeric_limits<std::int64_t>::max();
    std::int64_t end = 0;
    for (const DeliveryFaults* faults : {video ? &video->faults : nullptr, audio ? &audio->faults : nullptr}) {
        if (faults == nullptr)
            continue;
        minLate = std::min(minLate, faults->firstFrameLateMs);
        if (faults->endAfterMs > 0)
            end = end == 0 ? faults->endAfterMs : std::min(end, faults->endAfterMs);
    }

    std::ostringstream graph;
    int output = 0;
    bool delayedForReal = false;
    if (video != nullptr) {
        const bool real = !delayedForReal && video->faults.firstFrameLateMs == minLate;
        delayedForReal = delayedForReal || real;
        graph << PatternFilter(video->pattern) << (video->pattern == VideoPattern::Black ? ":" : "=")
              << "size=" << video->width << "x" << video->height << ":rate=" << video->frameRate.num << "/"
              << video->frameRate.den << ",format=pix_fmts=" << av_get_pix_fmt_name(video->pixelFormat);
        AppendTiming(graph, Timing{video->faults.firstFrameLateMs, real, end}, "");
        graph << "[out" << output++ << "]";
    }
    if (audio != nullptr) {
        const bool real = !delayedForReal && audio->faults.firstFrameLateMs == minLate;
        if (output > 0)
            graph << ";";
        if (audio->signal == AudioSignal::Tone)
            graph << "sine=frequency=" << audio->toneHz << ":sample_rate=" << audio->sampleRate
                  << ":samples_per_frame=" << audio->samplesPerPacket;
        else
            graph << "anullsrc=sample_rate=" << audio->sampleRate << ":nb_samples=" << audio->samplesPerPacket;
        graph << ",aformat=sample_fmts=" << SampleFormatName(audio->bitsPerSample)
              << ":channel_layouts=" << LayoutName(audio->channels);
        AppendTiming(graph, Timing{audio->faults.firstFrameLateMs, real, end}, "a");
        graph << "[out" << output++ << "]";
    }
    return graph.str();
}

} // namespace CaptureSources
} // namespace Emulation
