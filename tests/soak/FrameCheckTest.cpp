// An undisturbed session delivers every frame the device produces between start and stop: in the
// steady part of the capture (after the burst of frames queued during the start-up pause), the
// number of frames matches the device rate times the time they span within one, timestamps rise
// and no data object comes twice.

#include "SoakSupport.h"

#include "CaptureInterfaces/CaptureSessionInitializer.h"
#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/ICaptureSession.h"
#include "CaptureUtils/SteadyCaptureClock.h"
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

#include <cstdio>
#include <set>

using namespace Quenda;
using namespace Quenda::Kestrix;
using namespace Quenda::TestSupport;
using namespace std::chrono_literals;

namespace {

const std::string kCamera = "@device:pnp:frames-camera";
const std::string kMicrophone = "@device:cm:frames-microphone";
constexpr double kVideoRate = 30.0;
constexpr double kSampleRate = 48000.0;
constexpr std::int64_t kSettleMicroseconds = 400000;

class Collector : public DShow::Moniker::IEnumerator {
public:
    bool OnMoniker(const DShow::Moniker& moniker, std::uint32_t) override
    {
        devices.push_back(DShow::CaptureDevice::Create(moniker));
        return false;
    }
    std::vector<boost::intrusive_ptr<ICaptureDevice>> devices;
};

struct Steady {
    std::size_t count = 0;
    double expected = 0.0;
    bool rising = true;
    bool duplicates = false;
};

// Frames stamped at least kSettleMicroseconds after the first one: their count against the rate
// times the span from the first to the last of them, plus the first.
template <class Data>
Steady Check(const std::vector<boost::intrusive_ptr<Data>>& received, double rate)
{
    Steady steady;
    if (received.empty())
        return steady;
    std::set<const Data*> seen;
    std::int64_t previous = received.front()->GetTimestamp() - 1;
    std::int64_t first = -1;
    std::int64_t last = -1;
    for (const boost::intrusive_ptr<Data>& data : received) {
        steady.duplicates = steady.duplicates || !seen.insert(data.get()).second;
        const std::int64_t stamp = data->GetTimestamp();
        steady.rising = steady.rising && stamp > previous;
        previous = stamp;
        if (stamp < received.front()->GetTimestamp() + kSettleMicroseconds)
            continue;
        if (first < 0)
            first = stamp;
        last = stamp;
        ++steady.count;
    }
    steady.expected = double(last - first) / 1e6 * rate + 1.0;
    return steady;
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
    {
        Collector collector;
        DShow::Moniker::Enumerate(collector, CaptureType::CAPTURE_TYPE_AUDIO | CaptureType::CAPTURE_TYPE_VIDEO);
        const DeviceChoice camera = Choose(collector.devices, kCamera, CaptureType::CAPTURE_TYPE_VIDEO);
        const DeviceChoice microphone = Choose(collector.devices, kMicrophone, CaptureType::CAPTURE_TYPE_AUDIO);
        ASSERT_TRUE(camera.device && microphone.device);
        const CaptureUnits units{{camera.device, camera.settings}, {microphone.device, microphone.settings}};
        const boost::intrusive_ptr<Proc::IProcessorFactory> factory = Proc::ProcessorFactory::Create();
        const boost::intrusive_ptr<ICaptureSession> session =
            DShow::CreateCaptureSession(CaptureSessionInitializer{units, factory, SteadyCaptureClock::Create()});
        Watchdog watchdog(60s, [] { return std::string("undisturbed session"); });
        session->Start(&observer);
        ASSERT_EQ(observer.started, 1);
        // Two and a half seconds of video; audio comes along.
        EXPECT_TRUE(observer.videoSink->WaitForData(75, 10s));
        session->Stop();
        EXPECT_EQ(observer.stopped, 1);
    }

    const Steady video = Check(observer.videoSink->Received(), kVideoRate);
    const std::vector<boost::intrusive_ptr<Proc::IDataAudio>> packets = observer.audioSink->Received();
    ASSERT_FALSE(packets.empty());
    // Packets of the input's buffer size, all alike.
    const Steady audio = Check(packets, kSampleRate / double(packets.front()->GetSampleCount()));
    std::printf("frames: video %zu received, %zu in the steady part for %.2f expected; audio %zu packets, %zu steady for "
                "%.2f expected\n",
        observer.videoSink->Received().size(), video.count, video.expected, observer.audioSink->Received().size(),
        audio.count, audio.expected);
    EXPECT_GE(video.count, 40u);
    EXPECT_NEAR(double(video.count), video.expected, 1.0);
    EXPECT_TRUE(video.rising);
    EXPECT_FALSE(video.duplicates);
    EXPECT_GE(audio.count, 40u);
    EXPECT_NEAR(double(audio.count), audio.expected, 1.0);
    EXPECT_TRUE(audio.rising);
    EXPECT_FALSE(audio.duplicates);
}

} // namespace
