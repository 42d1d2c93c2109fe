#include "LogCapture.h"
#include "MachineFixture.h"
#include "SessionHarness.h"

#include "CaptureDevices/CaptureDevice.h"
#include "SafeTypes/DShowMoniker.h"

#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/IAudioCaptureSettings.h"
#include "CaptureInterfaces/IVideoCaptureSettings.h"
#include "CaptureInterfaces/ICaptureSession.h"
#include "CaptureUtils/SteadyCaptureClock.h"
#include "Emulation/CaptureInputRequest.h"
#include "Emulation/DeviceBuilders.h"
#include "Emulation/Machine.h"
#include "Platform/CaptureInput.h"
#include "Format/IFormatCodecAudio.h"
#include "Format/IFormatCodecVideo.h"
#include "Processing/ProcessorFactory.h"
#include "entry/Registrator.h"
#include "CaptureSession/FrameRateOption.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <gtest/gtest.h>

#include <functional>
#include <map>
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

// The tone's frequency in channel 0 of interleaved 8- or 16-bit samples, from its rising
// crossings of the middle value.
double ToneFrequency(const std::vector<boost::intrusive_ptr<Proc::IDataAudio>>& blocks)
{
    std::int64_t samples = 0;
    std::int64_t crossings = 0;
    double previous = 0;
    int rate = 0;
    for (const auto& block : blocks) {
        const Proc::SampleInfo info = block->GetSampleInfo();
        rate = info.sampleRate;
        const int bytes = info.bitsPerSample / 8;
        const std::size_t frame = std::size_t(bytes) * info.channels;
        if (frame == 0)
            return 0;
        for (std::size_t at = 0; at + frame <= block->GetSize(); at += frame) {
            const std::uint8_t* sample = block->GetData() + at;
            const double value = bytes == 1 ? sample[0] - 128.0 : double(std::int16_t(sample[0] | sample[1] << 8));
            if (samples > 0 && previous < 0 && value >= 0)
                ++crossings;
            previous = value;
            ++samples;
        }
    }
    return samples > 0 ? double(crossings) * rate / double(samples) : 0;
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
        std::vector<std::pair<std::string, std::string>> audioOptions;
    };
    const auto asked = [](const char* rate, const char* channels, const char* depth) {
        return std::vector<std::pair<std::string, std::string>>{
            {"sample_rate", rate}, {"channels", channels}, {"sample_size", depth}, {"audio_buffer_size", "40"}};
    };
    const std::vector<std::pair<std::string, std::string>> leftToDevice{{"audio_buffer_size", "40"}};
    const std::uint32_t audio = CaptureType::CAPTURE_TYPE_AUDIO;
    const std::uint32_t withDefault = audio | CaptureType::CAPTURE_TYPE_DEFAULT;
    const Case cases[] = {
        // One settings object (stereo at its highest rate, 48 kHz): left to the device.
        {"only channel count, 22050 Hz first", {AudioCapability(2, 22050, 16), AudioCapability(2, 48000, 16)}, audio,
            First, 22050, Proc::CH_LAYOUT_STEREO, Proc::SAMPLE_FMT_S16, leftToDevice},
        // The default copy of the stereo settings: left to the device, which delivers mono.
        {"default copy, mono first", {AudioCapability(1, 48000, 16), AudioCapability(2, 48000, 16)}, withDefault,
            First, 48000, Proc::CH_LAYOUT_MONO, Proc::SAMPLE_FMT_S16, leftToDevice},
        // Chosen by the session: the settings' format, which the device was asked for.
        {"stereo chosen", {AudioCapability(1, 32000, 16), AudioCapability(2, 48000, 16)}, audio,
            [](const std::vector<SettingsPtr>& all) { return Channels(all, 2); }, 48000, Proc::CH_LAYOUT_STEREO,
            Proc::SAMPLE_FMT_S16, asked("48000", "2", "16")},
        // A line-in listing 8 bits before 16: the settings keep 16 and the device is asked for
        // them, or dshow opens the first capability of that rate and channel count, at 8 bits.
        {"8 then 16 bits chosen",
            {AudioCapability(2, 44100, 8), AudioCapability(2, 44100, 16), AudioCapability(1, 44100, 16)}, audio,
            [](const std::vector<SettingsPtr>& all) { return Channels(all, 2); }, 44100, Proc::CH_LAYOUT_STEREO,
            Proc::SAMPLE_FMT_S16, asked("44100", "2", "16")},
        // 8-bit settings are asked for as such.
        {"8 bits chosen", {AudioCapability(2, 22050, 16), AudioCapability(2, 22050, 8), AudioCapability(1, 8000, 8)},
            audio, [](const std::vector<SettingsPtr>& all) { return Channels(all, 1); }, 8000, Proc::CH_LAYOUT_MONO,
            Proc::SAMPLE_FMT_U8, asked("8000", "1", "8")},
        // Left to the device, which delivers 8 bits where the settings keep 16.
        {"8 bits first left to the device", {AudioCapability(2, 22050, 8), AudioCapability(2, 48000, 16)}, audio,
            First, 22050, Proc::CH_LAYOUT_STEREO, Proc::SAMPLE_FMT_U8, leftToDevice},
        // The capture input names the count only: the channel layout table's layout stays.
        {"4 channels left to the device", {AudioCapability(4, 48000, 16)}, audio, First, 48000, Proc::CH_LAYOUT_QUAD,
            Proc::SAMPLE_FMT_S16, leftToDevice},
        {"6 channels left to the device", {AudioCapability(6, 48000, 16)}, audio, First, 48000,
            Proc::CH_LAYOUT_5POINT1, Proc::SAMPLE_FMT_S16, leftToDevice},
        // 32 bits leave the settings' sample format open: the decoder's is taken. (24 bits, which
        // the capture input hands on with no codec, never start.)
        {"32 bits chosen", {AudioCapability(2, 44100, 32), AudioCapability(1, 44100, 32)}, audio,
            [](const std::vector<SettingsPtr>& all) { return Channels(all, 2); }, 44100, Proc::CH_LAYOUT_STEREO,
            Proc::SAMPLE_FMT_S32, {{"sample_rate", "44100"}, {"channels", "2"}, {"audio_buffer_size", "40"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Emulation::Device device = Emulation::MakeDevice(Emulation::Category::Audio, "Microphone", kDeviceId,
            {Emulation::CapturePin(Emulation::RecordKind::Audio, c.capabilities)});
        device.input.toneFrequency = 1000;
        Machine().AddDevice(device);
        ASSERT_TRUE(Start(c.mask, c.pick));
        EXPECT_EQ(Emulation::LastCaptureInputRequest().options, c.audioOptions);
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
        const int bytes = c.sampleFormat == Proc::SAMPLE_FMT_S32 ? 4 : c.sampleFormat == Proc::SAMPLE_FMT_U8 ? 1 : 2;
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
        // What arrives is the device's tone, not samples of another depth read as these.
        if (bytes <= 2) {
            EXPECT_NEAR(ToneFrequency(sink->Received()), 1000.0, 30.0);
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

// Driver intervals that no "framerate" text gives back as themselves: each rate the settings
// list opens its capability, through FFmpeg's reading of the option as the capture input
// mirrors it.
TEST_F(DeliveredFormat, EveryListedRateOpensItsCapability)
{
    struct Range {
        const char* pixelFormat;
        long long shortest;
        long long longest;
    };
    // Per size, the capability each listed rate must open (rates of the others at that size
    // are the others' intervals, so they are told apart by pixel format).
    const std::map<unsigned, std::vector<Range>> sizes = {
        // A 6 fps camera rounded up, down to 1 fps, behind a 30 fps one of the same size: a rate
        // left out would open the first.
        {640, {{"uyvy422", 333333, 333333}, {"yuyv422", 1666667, 10000000}}},
        // The same interval and nothing else: the size alone selects it.
        {320, {{"yuyv422", 1666667, 1666667}}},
        {1280, {{"uyvy422", 400000, 400000}, {"yuyv422", 1249999, 2000000}}},
    };
    Emulation::Capability fast640 = Emulation::VideoCapability(640, 480, 333333, 333333, MEDIASUBTYPE_UYVY);
    Emulation::Capability fast1280 = Emulation::VideoCapability(1280, 720, 400000, 400000, MEDIASUBTYPE_UYVY);
    Machine().AddDevice(Emulation::MakeDevice(Emulation::Category::Video, "Camera", "@device:pnp:delivered",
        {Emulation::CapturePin(Emulation::RecordKind::Video,
            {fast640, Emulation::VideoCapability(640, 480, 1666667, 10000000),
                Emulation::VideoCapability(320, 240, 1666667, 1666667), fast1280,
                Emulation::VideoCapability(1280, 720, 1249999, 2000000)})}));
    const boost::intrusive_ptr<DShow::ICaptureDeviceDShow> device = [] {
        const std::vector<DShow::Moniker> found = TestSupport::AllMonikers(CaptureType::CAPTURE_TYPE_VIDEO);
        return found.empty() ? nullptr : DShow::CaptureDevice::Create(found[0]);
    }();
    ASSERT_TRUE(device);
    int sessions = 0;
    for (const SettingsPtr& settings : device->GetSettings(CaptureType::CAPTURE_TYPE_VIDEO)) {
        auto* video = dynamic_cast<IVideoCaptureSettings*>(settings.get());
        ASSERT_NE(video, nullptr);
        const unsigned width = video->GetFormat()->GetWidth();
        ASSERT_EQ(sizes.count(width), 1u);
        for (const auto& rate : video->GetFrameRates()) {
            SCOPED_TRACE(std::to_string(width) + " at " + std::to_string(rate.numerator()) + "/"
                + std::to_string(rate.denominator()));
            // The capability whose range holds the listed rate's interval.
            const long long interval = DShow::FFmpegInterval(rate);
            const Range* expected = nullptr;
            for (const Range& range : sizes.at(width)) {
                if (interval >= range.shortest && interval <= range.longest)
                    expected = &range;
            }
            ASSERT_NE(expected, nullptr) << "a rate of no capability is listed";
            const Pick same = [&](const std::vector<SettingsPtr>& all) {
                for (const SettingsPtr& candidate : all) {
                    auto* offered = dynamic_cast<IVideoCaptureSettings*>(candidate.get());
                    if (offered != nullptr && offered->GetFormat()->GetWidth() == width) {
                        offered->SetFrameRate(rate);
                        return candidate;
                    }
                }
                return SettingsPtr();
            };
            ASSERT_TRUE(Start(CaptureType::CAPTURE_TYPE_VIDEO, same));
            const Emulation::CaptureInputRequest request = Emulation::LastCaptureInputRequest();
            EXPECT_TRUE(request.accepted);
            EXPECT_NE(request.graph.find(std::string("pix_fmts=") + expected->pixelFormat), std::string::npos)
                << request.graph;
            ASSERT_TRUE(observer.video);
            const boost::intrusive_ptr<VideoSink> sink = VideoSink::Create();
            observer.video->AttachStream(sink);
            ASSERT_TRUE(sink->WaitForData(1, 20s));
            session->Stop();
            EXPECT_EQ(sink->GetFormat()->GetWidth(), width);
            session.reset();
            observer.video.reset();
            ++sessions;
        }
    }
    EXPECT_GE(sessions, 8);
}

} // namespace
