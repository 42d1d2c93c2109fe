#include "Recording/RecordingEnd.h"

#include "CommandLine/TextEscape.h"

#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/ICaptureDevice.h"
#include "CaptureInterfaces/ICaptureSettings.h"
#include "Format/IFormatCodecVideo.h"

#include <algorithm>
#include <cstdio>

namespace Kestrix {
namespace Capture {
namespace {

using namespace Quenda::Kestrix;

// A video stream is stalled after this many frame intervals without a frame, an audio stream
// after a second without samples; neither sooner than the floor, so that a loaded machine's
// hiccup is not taken for a dead device.
constexpr int STALL_FRAME_INTERVALS = 10;
constexpr std::chrono::seconds STALL_FLOOR{1};
constexpr std::chrono::seconds AUDIO_STALL{1};
// A stream that has not delivered its first object is given the session's start-up limit.
constexpr std::chrono::seconds FIRST_DATA_LIMIT{5};

} // namespace

const char* EndReasonText(EndReason reason)
{
    switch (reason) {
    case EndReason::Completed:
        return "completed";
    case EndReason::Interrupted:
        return "interrupted";
    case EndReason::DeviceLost:
        return "device lost";
    case EndReason::Stalled:
        return "stalled";
    case EndReason::Stopped:
        return "stopped";
    case EndReason::WriteFailed:
        return "write failed";
    }
    return "stopped";
}

bool EndedWell(EndReason reason)
{
    return reason == EndReason::Completed || reason == EndReason::Interrupted;
}

RecordingEnd::RecordingEnd(
    const boost::intrusive_ptr<IDeviceMonitor>& monitor, const CaptureUnits& units, const CaptureRun& run)
    : monitor(monitor), run(run), start(std::chrono::steady_clock::now())
{
    for (const auto& unit : units) {
        const bool video = unit.second->GetType() & CaptureType::CAPTURE_TYPE_VIDEO;
        (video ? videoId : audioId) = unit.first->GetId();
        (video ? videoName : audioName) = unit.first->GetName();
    }
    videoLimit = STALL_FLOOR;
    if (const auto format = run.VideoFormat()) {
        const auto rate = format->GetFrameRate();
        if (rate.numerator() > 0) {
            const auto interval = std::chrono::microseconds(1000000LL * rate.denominator() / rate.numerator());
            videoLimit = std::max<std::chrono::steady_clock::duration>(STALL_FRAME_INTERVALS * interval, STALL_FLOOR);
        }
    }
    monitor->AddObserver(this);
}

RecordingEnd::~RecordingEnd()
{
    monitor->RemoveObserver(this);
}

void RecordingEnd::End(EndReason why, const std::string& message)
{
    if (ended)
        return;
    ended = true;
    reason = why;
    std::fprintf(stderr, "\nkestrix-capture: %s; finishing the file with what arrived\n", message.c_str());
    std::fflush(stderr);
}

void RecordingEnd::OnDeviceLost(const boost::intrusive_ptr<ICaptureDevice>& device)
{
    const std::string id = device->GetId();
    if (!videoId.empty() && id == videoId)
        End(EndReason::DeviceLost, "\"" + EscapeText(videoName) + "\" was lost (unplugged)");
    else if (!audioId.empty() && id == audioId)
        End(EndReason::DeviceLost, "\"" + EscapeText(audioName) + "\" was lost (unplugged)");
}

RecordingEnd::Silence RecordingEnd::SilenceOf(const StreamStats& stats, std::chrono::steady_clock::duration limit) const
{
    const auto now = std::chrono::steady_clock::now();
    const bool never = stats.lastArrival == std::chrono::steady_clock::time_point{};
    const auto since = never ? now - start : now - stats.lastArrival;
    return {since, since > (never ? std::chrono::steady_clock::duration(FIRST_DATA_LIMIT) : limit)};
}

bool RecordingEnd::Check()
{
    if (ended)
        return true;
    if (run.EndedByItself()) {
        End(EndReason::Stopped, "the capture session stopped by itself");
        return true;
    }
    const Silence video = run.HasVideo() ? SilenceOf(run.VideoStats(), videoLimit) : Silence{};
    const Silence audio = run.HasAudio() ? SilenceOf(run.AudioStats(), AUDIO_STALL) : Silence{};
    if (!video.stalled && !audio.stalled)
        return false;
    // Both devices come through one input: when a device stops it takes the input, and so the
    // other stream, with it, and the shorter limit may run out on the other one first. The
    // device that stalled is the one that went quiet first.
    const bool videoFirst = run.HasVideo() && (!run.HasAudio() || video.since >= audio.since);
    const Silence& quiet = videoFirst ? video : audio;
    char seconds[32];
    std::snprintf(seconds, sizeof(seconds), "%.1f", std::chrono::duration<double>(quiet.since).count());
    End(EndReason::Stalled, "\"" + EscapeText(videoFirst ? videoName : audioName) + "\" delivered nothing for " + seconds + " s");
    return true;
}

} // namespace Capture
} // namespace Kestrix
