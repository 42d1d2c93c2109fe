// An undisturbed session delivers every frame the device produces between start and stop. The
// host's clock here is a step clock moved once per packet the worker reads, so each datum's
// timestamp names its packet whatever the machine's load: from the first video frame to the
// last, every packet read must have been delivered once (as a frame or an audio packet), and
// the frames and audio packets must cover the same media time. The one loss allowed is the
// input's own: a starved reader lets the device's real-time buffer fill, and the input drops
// (and logs) what no longer fits, as dshow does; those frames never reached the plug-in.

#include "SoakSupport.h"
#include "FFmpegLog.h"
#include "LogCapture.h"
#include "StepClock.h"

#include "CaptureInterfaces/CaptureSessionInitializer.h"
#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/ICaptureSession.h"
#include "Emulation/Machine.h"
#include "Interfaces/ICaptureDeviceDShow.h"
#include "CaptureDevices/CaptureDevice.h"
#include "MachineFixture.h"
#include "MediaData/IDataAudio.h"
#include "MediaData/IDataVideo.h"
#include "Processing/ProcessorFactory.h"
#include "SafeTypes/DShowMoniker.h"
#include "entry/Registrator.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

using namespace Quenda;
using namespace Quenda::Kestrix;
using namespace Quenda::TestSupport;
using namespace std::chrono_literals;

namespace {

const std::string kCamera = "@device:pnp:frames-camera";
const std::string kMicrophone = "@device:cm:frames-microphone";
constexpr double kVideoRate = 30.0;
constexpr double kSampleRate = 48000.0;

constexpr std::int64_t kStep = 1000;

// How often the input said it dropped a packet of that kind ("video" or "audio").
std::size_t DroppedByTheInput(const std::string& kind)
{
    const std::string text = FFmpegLog::Text();
    const std::string words = "[" + kind + " input] too full or near too full";
    std::size_t count = 0;
    for (std::string::size_type at = text.find(words); at != std::string::npos; at = text.find(words, at + words.size()))
        ++count;
    return count;
}

// The packets (as step numbers) data were stamped with; false when one came twice.
template <class Data>
bool Stamps(const std::vector<boost::intrusive_ptr<Data>>& received, const StepClock& clock, std::set<std::int64_t>& stamps,
    bool& rising)
{
    std::set<const Data*> seen;
    bool once = true;
    std::int64_t previous = -1;
    for (const boost::intrusive_ptr<Data>& data : received) {
        once = once && seen.insert(data.get()).second;
        const std::int64_t step = clock.StepsAt(data->GetTimestamp());
        rising = rising && step > previous;
        previous = step;
        once = stamps.insert(step).second && once;
    }
    return once;
}

class FrameCheck : public MachineFixture {
protected:
    static void SetUpTestSuite() { avdevice_register_all(); }
};

TEST_F(FrameCheck, UndisturbedSessionDeliversEveryFrameBetweenStartAndStop)
{
    Machine().AddDevice(SoakCamera(kCamera));
    Machine().AddDevice(SoakMicrophone(kMicrophone));
    CountingSessionObserver observer;
    const FFmpegLog inputLog(AV_LOG_ERROR);
    const LogCapture trace(4000);
    const std::shared_ptr<StepClock> clock = StepClock::Create(kStep);
    const ClockStepper stepper(clock, "Trying to read packet");
    {
        const auto found = TestSupport::AllDevices(CaptureType::CAPTURE_TYPE_AUDIO | CaptureType::CAPTURE_TYPE_VIDEO);
        const std::vector<boost::intrusive_ptr<ICaptureDevice>> devices(found.begin(), found.end());
        const DeviceChoice camera = Choose(devices, kCamera, CaptureType::CAPTURE_TYPE_VIDEO);
        const DeviceChoice microphone = Choose(devices, kMicrophone, CaptureType::CAPTURE_TYPE_AUDIO);
        ASSERT_TRUE(camera.device && microphone.device);
        const CaptureUnits units{{camera.device, camera.settings}, {microphone.device, microphone.settings}};
        const boost::intrusive_ptr<Proc::IProcessorFactory> factory = Proc::ProcessorFactory::Create();
        const boost::intrusive_ptr<ICaptureSession> session =
            DShow::CreateCaptureSession(CaptureSessionInitializer{units, factory, clock});
        Watchdog watchdog(60s, [] { return std::string("undisturbed session"); });
        session->Start(&observer);
        ASSERT_EQ(observer.started, 1);
        // Two and a half seconds of video; audio comes along.
        EXPECT_TRUE(observer.videoSink->WaitForData(75, 20s));
        session->Stop();
        EXPECT_EQ(observer.stopped, 1);
    }

    const auto frames = observer.videoSink->Received();
    const auto packets = observer.audioSink->Received();
    ASSERT_FALSE(frames.empty());
    ASSERT_FALSE(packets.empty());
    std::set<std::int64_t> videoStamps;
    std::set<std::int64_t> audioStamps;
    bool videoRising = true;
    bool audioRising = true;
    EXPECT_TRUE(Stamps(frames, *clock, videoStamps, videoRising)) << "a frame came twice";
    EXPECT_TRUE(Stamps(packets, *clock, audioStamps, audioRising)) << "an audio packet came twice";
    EXPECT_TRUE(videoRising);
    EXPECT_TRUE(audioRising);

    // Audio is attached before video and stopped after it: between the first and the last frame
    // both streams are delivered.
    const std::int64_t from = std::max(*videoStamps.begin(), *audioStamps.begin());
    const std::int64_t to = *videoStamps.rbegin();
    std::size_t videoCount = 0;
    std::size_t audioCount = 0;
    std::vector<std::int64_t> missing;
    for (std::int64_t step = from; step <= to; ++step) {
        const bool isVideo = videoStamps.count(step) != 0;
        const bool isAudio = audioStamps.count(step) != 0;
        EXPECT_FALSE(isVideo && isAudio) << "packet " << step << " delivered as both";
        videoCount += isVideo ? 1 : 0;
        audioCount += isAudio ? 1 : 0;
        if (!isVideo && !isAudio)
            missing.push_back(step);
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " packets read but not delivered, the first " << missing.front();
    // Packets of the input's buffer size, all alike.
    const double audioSeconds = double(audioCount) * double(packets.front()->GetSampleCount()) / kSampleRate;
    const double videoSeconds = double(videoCount) / kVideoRate;
    const std::size_t videoDropped = DroppedByTheInput("video");
    const std::size_t audioDropped = DroppedByTheInput("audio");
    std::printf("frames: video %zu received, audio %zu packets; packets %lld to %lld all delivered: %zu frames "
                "(%.3f s) and %zu audio packets (%.3f s); dropped by the input: %zu frames, %zu audio packets\n",
        frames.size(), packets.size(), static_cast<long long>(from), static_cast<long long>(to), videoCount, videoSeconds,
        audioCount, audioSeconds, videoDropped, audioDropped);
    EXPECT_GE(videoCount, 40u);
    EXPECT_GE(audioCount, 30u);
    // Packets come out in timestamp order: the two streams cover the same media time within one
    // packet of each, and of what the input dropped.
    const double packetSeconds = double(packets.front()->GetSampleCount()) / kSampleRate;
    EXPECT_NEAR(videoSeconds, audioSeconds,
        double(1 + videoDropped) / kVideoRate + double(1 + audioDropped) * packetSeconds);
}

} // namespace
