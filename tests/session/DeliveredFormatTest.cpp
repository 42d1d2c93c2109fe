#include "LogCapture.h"
#include "MachineFixture.h"
#include "SessionHarness.h"

#include "CaptureDevices/CaptureDevice.h"
#include "SafeTypes/DShowMoniker.h"

#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/IAudioCaptureSettings.h"
#include "CaptureInterfaces/ICaptureSession.h"
#include "CaptureUtils/SteadyCaptureClock.h"
#include "Emulation/DeviceBuilders.h"
#include "Emulation/Machine.h"
#include "Format/IFormatCodecAudio.h"
#include "Format/IFormatCodecVideo.h"
#include "Processing/ProcessorFactory.h"
#include "entry/Registrator.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Quenda;
using namespace Quenda::Kestrix;
using namespace Quenda::TestSupport;
using namespace std::chrono_literals;

namespace {

const std::string kDeviceId = "@device:cm:delivered";
// The session asks for 40 ms audio packets.
constexpr int kPacketMs = 40;

typedef boost::intrusive_ptr<ICaptureSettings> SettingsPtr;
typedef std::function<SettingsPtr(const std::vector<SettingsPtr>&)> Pick;

// Sessions on one emulated device, with the plug-in's own device object and one of its settings
// as a host would pick it. The emulated input delivers the first capability of the pin when it
// is given no format, as drivers deliver a format of their choosing.
class DeliveredFormat : public MachineFixture {
protected:
    static void SetUpTestSuite() { avdevice_register_all(); }

    // Starts a session on the machine's only device with the settings pick chooses among
    // GetSettings(mask); false (with a failure) when it does not start.
    bool Start(std::uint32_t mask, const Pick& pick)
    {
        const std::vector<DShow::Moniker> found =
            AllMonikers(CaptureType::CAPTURE_TYPE_VIDEO | CaptureType::CAPTURE_TYPE_AUDIO);
        if (found.size() != 1) {
            ADD_FAILURE() << found.size() << " devices";
            return false;
        }
        const boost::intrusive_ptr<DShow::ICaptureDeviceDShow> device = DShow::CaptureDevice::Create(found[0]);
        const SettingsPtr settings = pick(device->GetSettings(mask));
        if (!settings) {
            ADD_FAILURE() << "no such settings";
            return false;
        }
        const CaptureUnits units{{device, settings}};
        session = DShow::CreateCaptureSession(CaptureSessionInitializer{units, factory, clock});
        session->Start(&observer);
        EXPECT_TRUE(observer.audio || observer.video) << ::testing::PrintToString(journal.Events());
        return observer.audio || observer.video;
    }

    void TearDown() override
    {
        if (session)
            session->Stop();
        session.reset();
        observer.audio.reset();
        observer.video.reset();
        MachineFixture::TearDown();
    }

    static SettingsPtr First(const std::vector<SettingsPtr>& all) { return all.empty() ? nullptr : all.front(); }

    LogCapture log{30};
    EventJournal journal;
    RecordingSessionObserver observer{journal};
    boost::intrusive_ptr<Proc::IProcessorFactory> factory = Proc::ProcessorFactory::Create();
    std::shared_ptr<ICaptureClock> clock = SteadyCaptureClock::Create();
    boost::intrusive_ptr<ICaptureSession> session;
};

SettingsPtr Channels(const std::vector<SettingsPtr>& all, int channels)
{
    for (const SettingsPtr& settings : all) {
        auto* audio = dynamic_cast<IAudioCaptureSettings*>(settings.get());
        if (audio != nullptr && !settings->IsDefault() && audio->GetFormat()->GetChannels() == channels)
            return settings;
    }
    return nullptr;
}

TEST_F(DeliveredFormat, AudioIsLabelledWithWhatTheDecoderDelivers)
{
    using Emulation::AudioCapability;
    struct Case {
        const char* name;
        std::vector<Emulation::Capability> capabilities;
        std::uint32_t mask;
        Pick pick;
        int rate;
        Proc::ChannelLayout layout;
        Proc::SampleFormats sampleFormat;
    };
    const std::uint32_t audio = CaptureType::CAPTURE_TYPE_AUDIO;
    const std::uint32_t withDefault = audio | CaptureType::CAPTURE_TYPE_DEFAULT;
    const Case cases[] = {
        // One settings object (stereo at its highest rate, 48 kHz): left to the device.
        {"only channel count, 22050 Hz first", {AudioCapability(2, 22050, 16), AudioCapability(2, 48000, 16)}, audio,
            First, 22050, Proc::CH_LAYOUT_STEREO, Proc::SAMPLE_FMT_S16},
        // The default copy of the stereo settings: left to the device, which delivers mono.
        {"default copy, mono first", {AudioCapability(1, 48000, 16), AudioCapability(2, 48000, 16)}, withDefault,
            First, 48000, Proc::CH_LAYOUT_MONO, Proc::SAMPLE_FMT_S16},
        // Chosen by the session: the settings' format, which the device was asked for.
        {"stereo chosen", {AudioCapability(1, 32000, 16), AudioCapability(2, 48000, 16)}, audio,
            [](const std::vector<SettingsPtr>& all) { return Channels(all, 2); }, 48000, Proc::CH_LAYOUT_STEREO,
            Proc::SAMPLE_FMT_S16},
        // 24 bits leave the settings' sample format open: the decoder's is taken.
        {"24 bits chosen", {AudioCapability(2, 44100, 24), AudioCapability(1, 44100, 24)}, audio,
            [](const std::vector<SettingsPtr>& all) { return Channels(all, 2); }, 44100, Proc::CH_LAYOUT_STEREO,
            Proc::SAMPLE_FMT_S32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine().AddDevice(Emulation::MakeDevice(Emulation::Category::Audio, "Microphone", kDeviceId,
            {Emulation::CapturePin(Emulation::RecordKind::Audio, c.capabilities)}));
        ASSERT_TRUE(Start(c.mask, c.pick));
        ASSERT_TRUE(observer.audio);
        const boost::intrusive_ptr<AudioSink> sink = AudioSink::Create();
        observer.audio->AttachStream(sink);
        ASSERT_TRUE(sink->WaitForData(3, 20s));
        session->Stop();

        const boost::intrusive_ptr<Proc::IFormatCodecAudio> format = sink->GetFormat();
        ASSERT_TRUE(format);
        EXPECT_EQ(format->GetSampleRate(), c.rate);
        EXPECT_EQ(format->GetChannelLayout(), c.layout);
        EXPECT_EQ(format->GetSampleFormat(), c.sampleFormat);
        const int channels = Proc::ChannelLayoutChannels(c.layout);
        const int bytes = c.sampleFormat == Proc::SAMPLE_FMT_S32 ? 4 : 2;
        const std::int64_t samples = std::int64_t(c.rate) * kPacketMs / 1000;
        for (const auto& block : sink->Received()) {
            const Proc::SampleInfo info = block->GetSampleInfo();
            EXPECT_EQ(info.sampleRate, c.rate);
            EXPECT_EQ(info.channels, channels);
            EXPECT_EQ(info.sampleFormat, c.sampleFormat);
            // Every delivered sample is handed on, and the duration is the packet's.
            EXPECT_EQ(block->GetSize(), std::size_t(samples * channels * bytes));
            EXPECT_EQ(block->GetDuration(), kPacketMs * 1000);
        }
        session.reset();
        observer.audio.reset();
        Machine().Reset();
    }
}

TEST_F(DeliveredFormat, VideoLeftToTheDeviceCarriesTheStreamsRate)
{
    // One size, so one settings object whose rate is its highest (30 fps); the device, left to
    // itself, runs its first capability at 15 fps.
    Machine().AddDevice(Emulation::MakeDevice(Emulation::Category::Video, "Camera", "@device:pnp:delivered",
        {Emulation::CapturePin(Emulation::RecordKind::Video,
            {Emulation::VideoCapability(320, 240, 666666, 666666), Emulation::VideoCapability(320, 240, 333333, 333333)})}));
    for (const std::uint32_t mask :
        {std::uint32_t(CaptureType::CAPTURE_TYPE_VIDEO), CaptureType::CAPTURE_TYPE_VIDEO | CaptureType::CAPTURE_TYPE_DEFAULT}) {
        SCOPED_TRACE(mask & CaptureType::CAPTURE_TYPE_DEFAULT ? "default copy" : "only settings object");
        ASSERT_TRUE(Start(mask, First));
        ASSERT_TRUE(observer.video);
        const boost::intrusive_ptr<VideoSink> sink = VideoSink::Create();
        observer.video->AttachStream(sink);
        ASSERT_TRUE(sink->WaitForData(1, 20s));
        session->Stop();
        const boost::intrusive_ptr<Proc::IFormatCodecVideo> format = sink->GetFormat();
        ASSERT_TRUE(format);
        EXPECT_EQ(format->GetWidth(), 320u);
        EXPECT_NEAR(boost::rational_cast<double>(format->GetFrameRate()), 15.0, 0.01);
        session.reset();
        observer.video.reset();
    }
}

} // namespace
