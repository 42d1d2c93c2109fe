#include "FakeCapture.h"
#include "LogCapture.h"
#include "MachineFixture.h"
#include "OnLogLine.h"
#include "SessionHarness.h"
#include "StepClock.h"

#include "CaptureDevices/CaptureDevice.h"
#include "SafeTypes/DShowMoniker.h"

#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/Constant.h"
#include "CaptureInterfaces/ICaptureSession.h"
#include "CaptureUtils/SteadyCaptureClock.h"
#include "Emulation/CaptureInputRequest.h"
#include "Emulation/DeviceBuilders.h"
#include "Emulation/Machine.h"
#include "Emulation/ReadGate.h"
#include "Platform/CaptureInput.h"
#include "Processing/ProcessorFactory.h"
#include "entry/Registrator.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Quenda;
using namespace Quenda::Kestrix;
using namespace Quenda::TestSupport;
using namespace std::chrono_literals;

namespace {

typedef std::vector<std::string> Events;

const std::string kCameraId = "@device:pnp:session-camera";
const std::string kMicrophoneId = "@device:cm:session-microphone";
// The step of the step clock: far from any real interval, so a duration from the wall clock
// would show.
const std::int64_t kStep = 7;
const std::string kRefused = "Can't open file: unsupported format or file is corrupted (Input/output error)";

// Sessions over the emulated machine, driven as a host drives them: the plug-in's own devices
// or devices and settings of ours naming the machine's devices, the host's processor factory and
// clock, observers that journal every event. The machine's counters prove at the end that every
// COM object went back.
class CaptureSessionTest : public MachineFixture {
protected:
    static void SetUpTestSuite() { avdevice_register_all(); }

    void TearDown() override
    {
        // A failed test must not leave a worker held for good.
        gate->Release();
        units.clear();
        MachineFixture::TearDown();
    }

    static Emulation::Device Camera()
    {
        return Emulation::MakeDevice(Emulation::Category::Video, "Camera", kCameraId,
            {Emulation::CapturePin(Emulation::RecordKind::Video,
                {Emulation::VideoCapability(640, 480, 333333, 2000000), Emulation::VideoCapability(320, 240, 333333, 666666)})});
    }
    static Emulation::Device Microphone() { return Emulation::MakeMicrophone("Microphone", kMicrophoneId); }

    // A camera offering 640x480 and 320x240 at 30 fps, with the first chosen (options are passed).
    boost::intrusive_ptr<FakeDevice> CameraDevice(std::uint32_t chosenWidth = 640, std::uint32_t chosenHeight = 480,
        const std::string& id = kCameraId)
    {
        const boost::intrusive_ptr<FakeVideoSettings> large = FakeVideoSettings::Create(640, 480, 30);
        const boost::intrusive_ptr<FakeVideoSettings> small = FakeVideoSettings::Create(320, 240, 30);
        const boost::intrusive_ptr<FakeVideoSettings> other = FakeVideoSettings::Create(chosenWidth, chosenHeight, 30);
        std::vector<boost::intrusive_ptr<ICaptureSettings>> offered{large, small};
        if (chosenWidth != 640 && chosenWidth != 320)
            offered.push_back(other);
        const boost::intrusive_ptr<FakeDevice> device =
            FakeDevice::Create(CaptureType::CAPTURE_TYPE_VIDEO, "Camera", id, offered);
        device->AddObserver(&deviceObserver);
        units.emplace_back(device, chosenWidth == 640 ? large : chosenWidth == 320 ? small : other);
        return device;
    }

    // A microphone offering stereo alone at 48 kHz, 16 bits: left on its own format.
    boost::intrusive_ptr<FakeDevice> MicrophoneDevice()
    {
        const boost::intrusive_ptr<FakeAudioSettings> stereo = FakeAudioSettings::Create(2, 48000, 16);
        const boost::intrusive_ptr<FakeDevice> device =
            FakeDevice::Create(CaptureType::CAPTURE_TYPE_AUDIO, "Microphone", kMicrophoneId, {stereo});
        device->AddObserver(&deviceObserver);
        units.emplace_back(device, stereo);
        return device;
    }

    boost::intrusive_ptr<ICaptureSession> MakeSession()
    {
        const CaptureSessionInitializer initializer{units, factory, clock};
        return DShow::CreateCaptureSession(initializer);
    }
    // For a test of what happens at a limit: its device's reads are held at the gate.
    boost::intrusive_ptr<ICaptureSession> MakeShortLimitedSession()
    {
        return TestSupport::MakeSession(CaptureSessionInitializer{units, factory, clock}, ShortLimits());
    }

    // Sinks attached inside OnSessionStarted, before the worker's pause before capture ends, so
    // that they see the first frames processed.
    void AttachOnStart(const boost::intrusive_ptr<VideoSink>& video, const boost::intrusive_ptr<AudioSink>& audio)
    {
        observer.onStarted = [this, video, audio] {
            if (video && observer.video)
                observer.video->AttachStream(video);
            if (audio && observer.audio)
                observer.audio->AttachStream(audio);
        };
    }

    // The host's clock becomes a step clock that moves once per packet the worker reads (its
    // per-packet trace): a datum's timestamp then names the packet it came from.
    std::shared_ptr<StepClock> UsePacketClock()
    {
        trace = std::make_unique<LogCapture>(4000);
        const std::shared_ptr<StepClock> steps = StepClock::Create(kStep);
        stepper = std::make_unique<ClockStepper>(steps, "Trying to read packet");
        clock = steps;
        return steps;
    }

    // A frame's duration is the clock time since the video packet before it: exactly the gap to
    // the frame before it, and at most the frame's own packet and two audio packets (lavfi hands
    // packets out in timestamp order, 40 ms audio between 33 ms video; before the first frame
    // comes the audio packet that ended configuring).
    static void ExpectClockDurations(const std::vector<boost::intrusive_ptr<VideoSink::Data>>& frames,
        const std::vector<boost::intrusive_ptr<AudioSink::Data>>& blocks)
    {
        ASSERT_FALSE(frames.empty());
        for (std::size_t index = 0; index < frames.size(); ++index) {
            const std::int64_t timestamp = frames[index]->GetTimestamp();
            const std::int64_t duration = frames[index]->GetDuration();
            EXPECT_EQ(duration % kStep, 0) << "frame " << index;
            EXPECT_GE(duration, kStep) << "frame " << index;
            const std::int64_t previous = timestamp - duration;
            const auto between = std::count_if(blocks.begin(), blocks.end(), [&](const auto& block) {
                return block->GetTimestamp() > previous && block->GetTimestamp() < timestamp;
            });
            // Each read is one step. A frame lasts from the video packet read before it: a few
            // reads, and the audio packets read in between where the input's real-time buffer
            // dropped frames of a reader that fell behind (as dshow's does).
            EXPECT_LE(duration, (3 + between) * kStep) << "frame " << index << " lasts from before the video packet before it";
            EXPECT_LE(between, duration / kStep - 1) << "frame " << index;
            if (index > 0) {
                EXPECT_EQ(duration, timestamp - frames[index - 1]->GetTimestamp()) << "frame " << index;
            }
        }
    }

    int Count(const std::string& event) const
    {
        const Events events = journal.Events();
        return int(std::count(events.begin(), events.end(), event));
    }

    // Declared first: verbosity is set before any session runs and restored after all ended.
    LogCapture log{30};
    std::unique_ptr<LogCapture> trace;
    std::unique_ptr<ClockStepper> stepper;
    EventJournal journal;
    RecordingSessionObserver observer{journal};
    RecordingDeviceObserver deviceObserver{journal};
    boost::intrusive_ptr<Proc::IProcessorFactory> factory = Proc::ProcessorFactory::Create();
    std::shared_ptr<ICaptureClock> clock = SteadyCaptureClock::Create();
    const std::shared_ptr<Emulation::ReadGate> gate = std::make_shared<Emulation::ReadGate>();
    CaptureUnits units;
};

TEST_F(CaptureSessionTest, CapturesVideoAndAudioEndToEnd)
{
    Emulation::Machine::Instance().AddDevice(Camera());
    Emulation::Machine::Instance().AddDevice(Microphone());
    CameraDevice();
    MicrophoneDevice();
    UsePacketClock();
    const boost::intrusive_ptr<ICaptureSession> session = MakeSession();
    const boost::intrusive_ptr<VideoSink> video = VideoSink::Create(&journal, "video");
    const boost::intrusive_ptr<AudioSink> audio = AudioSink::Create(&journal, "audio");
    AttachOnStart(video, audio);

    session->Start(&observer);
    // The worker signalled: Start did not run into its 5-second limit.
    EXPECT_FALSE(log.Contains("Session creation time has expired"));
    EXPECT_EQ(journal.Events(),
        (Events{"acquired Camera", "acquired Microphone", "started audio video", "released Microphone", "released Camera"}));
    ASSERT_TRUE(observer.audio && observer.video);
    ASSERT_TRUE(video->WaitForData(45, 20s));
    ASSERT_TRUE(audio->WaitForData(4, 20s));

    ASSERT_TRUE(video->GetFormat());
    EXPECT_EQ(video->GetFormat()->GetWidth(), 640u);
    EXPECT_EQ(video->GetFormat()->GetHeight(), 480u);
    EXPECT_EQ(video->GetFormat()->GetFrameRate(), boost::rational<long long>(30));
    const auto& allowed = Constant::AllowedPixelFormats;
    const auto frames = video->Received();
    for (std::size_t index = 0; index < frames.size(); ++index) {
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), frames[index]->GetPixelFormat()), allowed.end());
        EXPECT_EQ(frames[index]->GetPixelFormat(), video->GetFormat()->GetPixelFormat());
        EXPECT_EQ(frames[index]->GetWidth(), 640);
    }
    ExpectClockDurations(frames, audio->Received());

    for (const auto& block : audio->Received()) {
        // 40 ms packets: 1920 samples of 16-bit stereo at 48 kHz.
        EXPECT_EQ(block->GetSize(), 1920u * 2 * 2);
        EXPECT_EQ(block->GetDuration(), 1920 * 1000000LL / 48000);
        EXPECT_EQ(block->GetSampleInfo().sampleRate, 48000);
    }

    session->Stop();
    const Events events = journal.Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(Events(events.end() - 3, events.end()), (Events{"video stream stopped", "audio stream stopped", "stopped"}));
    session->Stop();
    EXPECT_EQ(journal.Events(), events);
    const std::vector<std::string> texts = log.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Session going down"), 1);

    const std::vector<std::string> expected{"Session try starting...", "Session thread running",
        "Input device string: video=@device_pnp_session-camera:audio=@device_cm_session-microphone",
        "Devices display names: video=Camera, audio=Microphone, ", "Trying to find input format 'dshow'",
        "Configure audio with default parameters", "Configure video parameters: 640x480",
        "Trying to open input: video=@device_pnp_session-camera:audio=@device_cm_session-microphone", "Input opened",
        "Stream enumeration started", "video stream found", "Trying to find decoder for rawvideo", "Trying to open decoder",
        "Decoder successfully opened", "audio stream found", "Trying to find decoder for pcm_s16le",
        "Trying to open decoder", "Decoder successfully opened", "Stream enumeration done", "Stream configuring...",
        "Stream configuring done", "Session run", "Stream processing started", "Session going down"};
    std::vector<std::string> seen;
    for (const std::string& text : texts)
        if (std::find(expected.begin(), expected.end(), text) != expected.end())
            seen.push_back(text);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(Emulation::LastCaptureInputRequest().options,
        (std::vector<std::pair<std::string, std::string>>{
            {"audio_buffer_size", "40"}, {"video_size", "640x480"}, {"framerate", "30/1"}, {"rtbufsize", "18432000"}}));
}

template <class Settings>
boost::intrusive_ptr<Settings> FindSettings(ICaptureDevice& device, std::uint32_t type,
    const std::function<bool(Settings&)>& wanted)
{
    for (const boost::intrusive_ptr<ICaptureSettings>& entry : device.GetSettings(type))
        if (Settings* settings = dynamic_cast<Settings*>(entry.get()))
            if (wanted(*settings))
                return boost::intrusive_ptr<Settings>(settings);
    return nullptr;
}

TEST_F(CaptureSessionTest, DefaultProfileDevicesCaptureEndToEnd)
{
    Machine().LoadDefaultProfile();
    const std::vector<DShow::Moniker> found =
        TestSupport::AllMonikers(CaptureType::CAPTURE_TYPE_VIDEO | CaptureType::CAPTURE_TYPE_AUDIO);
    ASSERT_EQ(found.size(), 2u);
    const boost::intrusive_ptr<DShow::ICaptureDeviceDShow> camera = DShow::CaptureDevice::Create(found[0]);
    const boost::intrusive_ptr<DShow::ICaptureDeviceDShow> microphone = DShow::CaptureDevice::Create(found[1]);
    const auto video = FindSettings<IVideoCaptureSettings>(*camera, CaptureType::CAPTURE_TYPE_VIDEO,
        [](IVideoCaptureSettings& settings) { return settings.GetFormat()->GetWidth() == 640; });
    const auto audio = FindSettings<IAudioCaptureSettings>(*microphone, CaptureType::CAPTURE_TYPE_AUDIO,
        [](IAudioCaptureSettings& settings) { return settings.GetFormat()->GetChannels() == 2; });
    ASSERT_TRUE(video && audio);
    camera->AddObserver(&deviceObserver);
    microphone->AddObserver(&deviceObserver);
    units = {{camera, video}, {microphone, audio}};
    const boost::intrusive_ptr<ICaptureSession> session = MakeSession();

    session->Start(&observer);
    EXPECT_EQ(journal.Events(),
        (Events{"acquired " + camera->GetName(), "acquired " + microphone->GetName(), "started audio video",
            "released " + microphone->GetName(), "released " + camera->GetName()}));
    ASSERT_TRUE(observer.audio && observer.video);
    const boost::intrusive_ptr<VideoSink> videoSink = VideoSink::Create();
    const boost::intrusive_ptr<AudioSink> audioSink = AudioSink::Create();
    observer.video->AttachStream(videoSink);
    observer.audio->AttachStream(audioSink);
    ASSERT_TRUE(videoSink->WaitForData(4, 20s));
    ASSERT_TRUE(audioSink->WaitForData(2, 20s));
    session->Stop();

    const Proc::SampleInfo info = audio->GetFormat()->GetSampleInfo();
    for (const auto& block : audioSink->Received()) {
        // The device delivers 16-bit samples whatever depth the settings name; never more than
        // the decoded plane holds is handed on.
        const std::size_t rule = std::size_t(info.bitsPerSample / 8) * 1920 * info.channels;
        EXPECT_EQ(block->GetSize(), std::min<std::size_t>(rule, 1920 * 2 * 2));
        EXPECT_EQ(block->GetDuration(), 40000);
    }
    const auto& allowed = Constant::AllowedPixelFormats;
    for (const auto& frame : videoSink->Received())
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), frame->GetPixelFormat()), allowed.end());
    const auto options = Emulation::LastCaptureInputRequest().options;
    ASSERT_EQ(options.size(), 7u);
    EXPECT_EQ(options[0], std::make_pair(std::string("sample_rate"), std::string("48000")));
    EXPECT_EQ(options[1], std::make_pair(std::string("channels"), std::string("2")));
    EXPECT_EQ(options[2], std::make_pair(std::string("sample_size"), std::string("16")));
    EXPECT_EQ(options[4], std::make_pair(std::string("video_size"), std::string("640x480")));
    // One second of 640x480 at 16 bits a pixel at the driver's 10000000/333333, rounded up.
    EXPECT_EQ(options[6], std::make_pair(std::string("rtbufsize"), std::string("18432019")));
}

TEST_F(CaptureSessionTest, AudioBufferNeverReachesPastTheDecodedPlane)
{
    // The settings say stereo, the device, left on its own format, delivers mono.
    Emulation::Machine::Instance().AddDevice(Emulation::MakeDevice(Emulation::Category::Audio, "Microphone",
        kMicrophoneId, {Emulation::CapturePin(Emulation::RecordKind::Audio, {Emulation::AudioCapability(1, 48000, 16)})}));
    MicrophoneDevice();
    UsePacketClock();
    const boost::intrusive_ptr<ICaptureSession> session = MakeSession();
    const boost::intrusive_ptr<AudioSink> audio = AudioSink::Create();
    AttachOnStart(nullptr, audio);
    session->Start(&observer);
    ASSERT_TRUE(observer.audio);
    ASSERT_TRUE(audio->WaitForData(2, 20s));
    session->Stop();
    const auto blocks = audio->Received();
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        EXPECT_EQ(blocks[index]->GetSize(), 1920u * 2);
        // The duration is the samples', the timestamp the clock's time at the packet: one packet
        // after the one before.
        EXPECT_EQ(blocks[index]->GetDuration(), 40000);
        if (index > 0) {
            EXPECT_EQ(blocks[index]->GetTimestamp() - blocks[index - 1]->GetTimestamp(), kStep) << index;
        }
    }
}

TEST_F(CaptureSessionTest, VideoFramesAreStampedAtTheirPacketAndLastOnePacket)
{
    Emulation::Machine::Instance().AddDevice(Camera());
    CameraDevice(320, 240);
    const std::shared_ptr<StepClock> steps = UsePacketClock();
    const boost::intrusive_ptr<ICaptureSession> session = MakeSession();
    const boost::intrusive_ptr<VideoSink> video = VideoSink::Create();
    AttachOnStart(video, nullptr);
    session->Start(&observer);
    ASSERT_TRUE(video->WaitForData(5, 20s));
    session->Stop();

    // The first packet prepared the stream; every later one is a frame, stamped at its packet
    // and lasting one packet.
    const auto frames = video->Received();
    const std::int64_t first = steps->StepsAt(frames.front()->GetTimestamp());
    EXPECT_GE(first, 2);
    for (std::size_t index = 0; index < frames.size(); ++index) {
        EXPECT_EQ(steps->StepsAt(frames[index]->GetTimestamp()), first + std::int64_t(index)) << index;
        EXPECT_EQ((frames[index]->GetTimestamp() - StepClock::kStart) % kStep, 0) << index;
        EXPECT_EQ(frames[index]->GetDuration(), kStep) << index;
    }
}

// While configuring waits for a late stream, the packets of the stream already prepared are
// dropped; the first frame captured after them counts its duration from the last of them, not
// from the start of configuring.
TEST_F(CaptureSessionTest, FirstFrameAfterConfiguringLastsFromThePacketBeforeIt)
{
    Emulation::Device microphone = Microphone();
    // Half a second of video (15 packets) comes before the first audio packet.
    microphone.input.firstFrameLateSeconds = 0.5;
    Emulation::Machine::Instance().AddDevice(Camera());
    Emulation::Machine::Instance().AddDevice(microphone);
    CameraDevice();
    MicrophoneDevice();
    UsePacketClock();
    const boost::intrusive_ptr<ICaptureSession> session = MakeSession();
    const boost::intrusive_ptr<VideoSink> video = VideoSink::Create();
    const boost::intrusive_ptr<AudioSink> audio = AudioSink::Create();
    AttachOnStart(video, audio);
    session->Start(&observer);
    ASSERT_TRUE(video->WaitForData(10, 20s));
    session->Stop();

    const std::vector<std::string> texts = log.Texts();
    EXPECT_GE(std::count(texts.begin(), texts.end(), "Frame ignored: video"), 10);
    ExpectClockDurations(video->Received(), audio->Received());
}

TEST_F(CaptureSessionTest, StartFailuresReachTheHostOnceEach)
{
    struct Case {
        const char* name;
        bool camera;
        std::string cameraId;
        std::uint32_t width;
        bool refuse;
        std::string errorLine;
    };
    const Case cases[] = {
        {"no complete unit", false, kCameraId, 640, false, ""},
        {"unknown device", true, "@device:pnp:missing", 640, false, kRefused},
        {"format not offered", true, kCameraId, 800, false, kRefused},
        {"device refuses to open", true, kCameraId, 640, true, kRefused},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Emulation::Machine::Instance().Reset();
        Emulation::Device camera = Camera();
        camera.input.refuseOpen = testCase.refuse;
        Emulation::Machine::Instance().AddDevice(camera);
        units.clear();
        log.Clear();
        EventJournal events;
        RecordingSessionObserver failing(events);
        RecordingDeviceObserver deviceEvents(events);
        if (testCase.camera)
            CameraDevice(testCase.width, 600, testCase.cameraId)->AddObserver(&deviceEvents);

        const boost::intrusive_ptr<ICaptureSession> session = MakeSession();
        session->Start(&failing);
        session->Stop();
        const Events expected = testCase.camera
            ? Events{"acquired Camera", "error 0", "released Camera", "stopped"}
            : Events{"error 0", "stopped"};
        EXPECT_EQ(events.Events(), expected);
        EXPECT_TRUE(log.Contains("Session configure error"));
        if (!testCase.errorLine.empty()) {
            const std::vector<LogCapture::Line> lines = log.Lines();
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const LogCapture::Line& line) {
                              return line.severity == google::GLOG_ERROR && line.text == testCase.errorLine;
                          }),
                1);
        }
    }
}

TEST_F(CaptureSessionTest, AudioLaterThanTheStartUpLimitStartsVideoOnly)
{
    Emulation::Device camera = Camera();
    camera.input.readGate = gate;
    Emulation::Device microphone = Microphone();
    // Its first packet comes long after the test: configuring never sees audio.
    microphone.input.firstFrameLateSeconds = 60.0;
    Emulation::Machine::Instance().AddDevice(camera);
    Emulation::Machine::Instance().AddDevice(microphone);
    CameraDevice();
    MicrophoneDevice();
    const boost::intrusive_ptr<ICaptureSession> session = MakeShortLimitedSession();

    // The reads are held until the limit passes; then one packet goes through, which prepares
    // the video stream, and the worker waits at the gate for the next while the session decides.
    gate->Block();
    {
        // The worker must write no line while the action below holds glog.
        const LogCapture quiet(0);
        bool videoPrepared = false;
        const OnLogLine atTheLimit("Session creation time has expired", [&] {
            gate->Allow(1);
            videoPrepared = gate->WaitUntilHeld(2, 30s);
        });
        session->Start(&observer);
        EXPECT_TRUE(videoPrepared);
    }
    gate->Release();
    EXPECT_EQ(journal.Events(),
        (Events{"acquired Camera", "acquired Microphone", "started video", "released Microphone", "released Camera"}));
    ASSERT_TRUE(log.WaitFor("Stream configuring partially done", 20s));
    // The limit passing is worth a warning; going on with what came is the plan working, news
    // only (a host shows warnings to its user).
    const std::vector<LogCapture::Line> lines = log.Lines();
    const auto severityOf = [&lines](const std::string& text) {
        const auto found = std::find_if(lines.begin(), lines.end(), [&](const LogCapture::Line& line) { return line.text == text; });
        return found == lines.end() ? -1 : int(found->severity);
    };
    EXPECT_EQ(severityOf("Session creation time has expired"), google::GLOG_WARNING);
    EXPECT_EQ(severityOf("Some stream found, continue"), google::GLOG_INFO);
    EXPECT_EQ(severityOf("Stream configuring partially done"), google::GLOG_WARNING);

    const boost::intrusive_ptr<VideoSink> video = VideoSink::Create();
    observer.video->AttachStream(video);
    EXPECT_TRUE(video->WaitForData(3, 10s));
    session->Stop();
    EXPECT_EQ(Count("stopped"), 1);
}

TEST_F(CaptureSessionTest, NothingPreparedWithinTheLimitIsAnError)
{
    Emulation::Device camera = Camera();
    // The first read is held past the limit: the close at the limit meets the read.
    camera.input.readGate = gate;
    Emulation::Machine::Instance().AddDevice(camera);
    CameraDevice();
    // A join long enough that the session ends its worker itself: a worker left detached would
    // still be logging when the test process ends.
    DShow::SessionLimits limits = ShortLimits();
    limits.join = boost::chrono::microseconds(60000000);
    const boost::intrusive_ptr<ICaptureSession> session =
        TestSupport::MakeSession(CaptureSessionInitializer{units, factory, clock}, limits);

    gate->Block();
    // Once the close at the limit is done, with the worker still inside its read, the read may
    // return; the session waits for its worker meanwhile.
    bool closedUnderTheRead = true;
    std::thread releaser([this, &closedUnderTheRead] {
        const bool closed = log.WaitFor("Devices closed", 20s);
        closedUnderTheRead = !closed || log.Contains("Input format context closed");
        gate->Release();
    });
    session->Start(&observer);
    releaser.join();
    EXPECT_FALSE(closedUnderTheRead) << "the input was released under a read";
    EXPECT_EQ(journal.Events(), (Events{"acquired Camera", "error 0", "released Camera"}));
    EXPECT_TRUE(log.Contains("Session creation time has expired"));
    EXPECT_TRUE(log.Contains("Trying close"));
    EXPECT_FALSE(log.Contains("Some stream found, continue"));
    session->Stop();
    EXPECT_EQ(Count("error 0"), 1);
    EXPECT_EQ(Count("stopped"), 1);

    // The close at the limit found the worker inside its read: the input went only once the read
    // had returned, released by the worker after the rest of the closing.
    const std::vector<std::string> texts = log.Texts();
    const auto closing = std::find(texts.begin(), texts.end(), "Input format context closing...");
    const auto devicesClosed = std::find(texts.begin(), texts.end(), "Devices closed");
    const auto inputClosed = std::find(texts.begin(), texts.end(), "Input format context closed");
    ASSERT_NE(inputClosed, texts.end());
    EXPECT_LT(closing, devicesClosed);
    EXPECT_LT(devicesClosed, inputClosed);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Input format context closed"), 1);
}

TEST_F(CaptureSessionTest, DeviceThatStopsDeliveringEndsTheWorkerSilently)
{
    Emulation::Device camera = Camera();
    camera.input.endAfterSeconds = 1.0;
    Emulation::Machine::Instance().AddDevice(camera);
    CameraDevice();
    const boost::intrusive_ptr<ICaptureSession> session = MakeSession();

    session->Start(&observer);
    EXPECT_EQ(journal.Events(), (Events{"acquired Camera", "started video", "released Camera"}));
    ASSERT_TRUE(log.WaitFor("Devices closed", 10s));
    EXPECT_EQ(journal.Events().size(), 3u);
    for (const std::string& text : log.Texts())
        EXPECT_EQ(text.rfind("Stream processing done", 0), std::string::npos) << text;

    session->Stop();
    EXPECT_EQ(Count("stopped"), 1);
    EXPECT_EQ(Count("error 0"), 0);
}

TEST_F(CaptureSessionTest, StopDuringStartUpPublishesNeitherStartedNorError)
{
    Emulation::Device camera = Camera();
    // The first packet is held until Stop has come.
    camera.input.readGate = gate;
    Emulation::Machine::Instance().AddDevice(camera);
    CameraDevice();
    // Start waits for the worker, however long; Stop gives up on the held read soon.
    DShow::SessionLimits limits = ShortLimits();
    limits.startUp = boost::chrono::milliseconds(60000);
    const boost::intrusive_ptr<ICaptureSession> session =
        TestSupport::MakeSession(CaptureSessionInitializer{units, factory, clock}, limits);

    gate->Block();
    std::thread starter([&] { session->Start(&observer); });
    EXPECT_TRUE(gate->WaitUntilHeld(30s));
    session->Stop();
    // The read returns into a stopped, closed session: the worker leaves with nothing prepared.
    gate->Release();
    starter.join();
    EXPECT_TRUE(log.Contains("Session thread still running, force close"));
    EXPECT_EQ(Count("stopped"), 1);
    EXPECT_EQ(Count("started video"), 0);
    EXPECT_EQ(Count("error 0"), 0);
    EXPECT_EQ(Count("acquired Camera"), 1);
    EXPECT_EQ(Count("released Camera"), 1);
}

TEST_F(CaptureSessionTest, SecondStartIsRefusedWithoutEndingTheProcess)
{
    Emulation::Machine::Instance().AddDevice(Camera());
    CameraDevice();
    const boost::intrusive_ptr<ICaptureSession> session = MakeSession();
    session->Start(&observer);
    const Events afterFirst = journal.Events();
    session->Start(&observer);
    EXPECT_EQ(journal.Events(), afterFirst);
    EXPECT_TRUE(log.Contains("Session already started"));
    session->Stop();
}

} // namespace
