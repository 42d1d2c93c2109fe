#include "FakeCapture.h"
#include "LogCapture.h"
#include "MachineFixture.h"
#include "SessionHarness.h"

#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/ICaptureSession.h"
#include "CaptureUtils/SteadyCaptureClock.h"
#include "Emulation/CaptureInputRequest.h"
#include "Emulation/DeviceBuilders.h"
#include "Emulation/Machine.h"
#include "Platform/CaptureInput.h"
#include "Processing/ProcessorFactory.h"
#include "entry/Registrator.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <cstddef>
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator counts its own (gcc ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace Quenda;
using namespace Quenda::Kestrix;
using namespace Quenda::TestSupport;
using namespace std::chrono_literals;

namespace {

const std::string kCameraId = "@device:pnp:format-camera";
const std::string kMicrophoneId = "@device:cm:format-microphone";

// FFmpeg's own log lines (the input dump among them), caught while it lives.
class FFmpegLog {
public:
    FFmpegLog()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        text.clear();
        av_log_set_callback(&FFmpegLog::Callback);
    }
    ~FFmpegLog() { av_log_set_callback(av_log_default_callback); }

    // The first line holding what, "" when none.
    static std::string LineWith(const std::string& what)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const std::string::size_type at = text.find(what);
        if (at == std::string::npos)
            return "";
        const std::string::size_type begin = text.rfind('\n', at);
        const std::string::size_type end = text.find('\n', at);
        return text.substr(begin == std::string::npos ? 0 : begin + 1, end == std::string::npos ? std::string::npos : end - begin - 1);
    }

private:
    static void Callback(void* object, int level, const char* format, va_list arguments)
    {
        if (level > AV_LOG_INFO)
            return;
        char line[1024];
        int prefix = 0;
        av_log_format_line(object, level, format, arguments, line, sizeof(line), &prefix);
        const std::lock_guard<std::mutex> lock(mutex);
        text += line;
    }

    static std::mutex mutex;
    static std::string text;
};
std::mutex FFmpegLog::mutex;
std::string FFmpegLog::text;

// Bytes the process holds on its heap now (every arena), as the allocator in use counts them.
std::int64_t HeapBytes()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
#endif
}

struct Yuv {
    int y;
    int u;
    int v;
};

// The sample at (x, y) of a converted frame, in either accepted layout.
Yuv SampleOf(const Proc::IDataVideo& frame, int x, int y)
{
    const int luma = frame.GetData(0)[y * frame.GetLineSize(0) + x];
    if (frame.GetPixelFormat() == Proc::PIX_FMT_NV12) {
        const std::uint8_t* uv = frame.GetData(1) + (y / 2) * frame.GetLineSize(1) + (x / 2) * 2;
        return Yuv{luma, uv[0], uv[1]};
    }
    return Yuv{luma, frame.GetData(1)[(y / 2) * frame.GetLineSize(1) + x / 2],
        frame.GetData(2)[(y / 2) * frame.GetLineSize(2) + x / 2]};
}

// Sessions on cameras whose capabilities carry each subtype, as a host runs them.
class DeliveredFormatsTest : public MachineFixture {
protected:
    static void SetUpTestSuite() { avdevice_register_all(); }

    void TearDown() override
    {
        units.clear();
        MachineFixture::TearDown();
    }

    // The camera offers a YUY2 640x480 first, then the capability under test at 320x240.
    static Emulation::Device Camera(const GUID& subtype, LONGLONG interval = 333333)
    {
        Emulation::Device camera = Emulation::MakeDevice(Emulation::Category::Video, "Camera", kCameraId,
            {Emulation::CapturePin(Emulation::RecordKind::Video,
                {Emulation::VideoCapability(640, 480, 333333, 2000000),
                    Emulation::VideoCapability(320, 240, interval, 2000000, subtype)})});
        camera.input.pattern = Emulation::VideoPattern::SmpteBars;
        return camera;
    }

    // Asks for 320x240 at rate (two settings offered, so the size and rate are passed on).
    void UseCamera(boost::rational<long long> rate = 30)
    {
        const auto large = FakeVideoSettings::Create(640, 480, 30);
        const auto small = FakeVideoSettings::Create(320, 240, rate);
        const auto device = FakeDevice::Create(CaptureType::CAPTURE_TYPE_VIDEO, "Camera", kCameraId, {large, small});
        device->AddObserver(&deviceObserver);
        units.emplace_back(device, small);
    }

    void UseMicrophone()
    {
        const auto stereo = FakeAudioSettings::Create(2, 48000, 16);
        const auto device = FakeDevice::Create(CaptureType::CAPTURE_TYPE_AUDIO, "Microphone", kMicrophoneId, {stereo});
        device->AddObserver(&deviceObserver);
        units.emplace_back(device, stereo);
    }

    boost::intrusive_ptr<ICaptureSession> MakeSession()
    {
        return DShow::CreateCaptureSession(CaptureSessionInitializer{units, factory, clock});
    }

    int LogCount(const std::string& text) const
    {
        const std::vector<std::string> texts = log.Texts();
        return int(std::count(texts.begin(), texts.end(), text));
    }

    LogCapture log{30};
    EventJournal journal;
    RecordingSessionObserver observer{journal};
    RecordingDeviceObserver deviceObserver{journal};
    boost::intrusive_ptr<Proc::IProcessorFactory> factory = Proc::ProcessorFactory::Create();
    std::shared_ptr<ICaptureClock> clock = SteadyCaptureClock::Create();
    CaptureUnits units;
};

TEST_F(DeliveredFormatsTest, EachSubtypeArrivesAsItsCapabilitySaysWithTheSameColours)
{
    struct Case {
        const char* subtype;
        GUID guid;
        const char* decoder;
        const char* dump; // the video stream as the input dump shows it
        int tolerance;    // against the raw YUY2 bar: compression and RGB round trips round
    };
    const Case cases[] = {
        {"YUY2", MEDIASUBTYPE_YUY2, "rawvideo", "Video: rawvideo (YUY2 / 0x32595559), yuyv422, 320x240", 0},
        {"UYVY", MEDIASUBTYPE_UYVY, "rawvideo", "Video: rawvideo (UYVY / 0x59565955), uyvy422, 320x240", 2},
        {"NV12", MEDIASUBTYPE_NV12, "rawvideo", "Video: rawvideo (NV12 / 0x3231564E), nv12, 320x240", 2},
        {"I420", MEDIASUBTYPE_I420, "rawvideo", "Video: rawvideo (I420 / 0x30323449), yuv420p, 320x240", 2},
        {"RGB24", MEDIASUBTYPE_RGB24, "rawvideo", "Video: rawvideo, bgr24, 320x240", 4},
        {"MJPG", MEDIASUBTYPE_MJPG, "mjpeg", "Video: mjpeg (MJPG / 0x47504A4D), none, 320x240", 6},
        {"H264", MEDIASUBTYPE_H264, "h264", "Video: h264 (H264 / 0x34363248), none, 320x240", 6},
    };
    // smptebars' 75% white bar (leftmost) and its red bar (sixth of seven), top half.
    const int points[][2] = {{320 / 14, 60}, {320 * 11 / 14, 60}};
    std::vector<Yuv> reference;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtype);
        Emulation::Machine::Instance().Reset();
        units.clear();
        Emulation::Machine::Instance().AddDevice(Camera(c.guid));
        UseCamera();
        const FFmpegLog ffmpeg;
        log.Clear();
        const auto session = MakeSession();
        session->Start(&observer);
        ASSERT_TRUE(observer.video);
        const auto sink = VideoSink::Create();
        observer.video->AttachStream(sink);
        ASSERT_TRUE(sink->WaitForData(1, 20s));
        const boost::intrusive_ptr<Proc::IDataVideo> frame = sink->Received().front();
        session->Stop();

        const Emulation::CaptureInputRequest request = Emulation::LastCaptureInputRequest();
        EXPECT_EQ(request.options, (std::vector<std::pair<std::string, std::string>>{
            {"video_size", "320x240"}, {"framerate", "30/1"}, {"rtbufsize", "4608000"}}));
        EXPECT_EQ(LogCount(std::string("Trying to find decoder for ") + c.decoder), 1);
        const std::string dump = FFmpegLog::LineWith("Stream #0:0: Video:");
        EXPECT_NE(dump.find(c.dump), std::string::npos) << dump;
        ASSERT_EQ(frame->GetWidth(), 320);

        std::vector<Yuv> samples;
        for (const auto& point : points)
            samples.push_back(SampleOf(*frame, point[0], point[1]));
        std::printf("%-5s  320x240@30 -> capability %s 320x240  %-58s  white %3d %3d %3d  red %3d %3d %3d\n", c.subtype,
            c.subtype, dump.c_str() + dump.find("Video:"), samples[0].y, samples[0].u, samples[0].v, samples[1].y,
            samples[1].u, samples[1].v);
        if (reference.empty()) {
            reference = samples;
            // Limited range as a raw camera delivers it: BT.601's 75% white 180/128/128, 75% red 65/100/212.
            EXPECT_NEAR(reference[0].y, 180, 2);
            EXPECT_NEAR(reference[0].u, 128, 2);
            EXPECT_NEAR(reference[0].v, 128, 2);
            EXPECT_NEAR(reference[1].y, 65, 2);
            EXPECT_NEAR(reference[1].u, 100, 2);
            EXPECT_NEAR(reference[1].v, 212, 2);
        }
        for (std::size_t i = 0; i < samples.size(); ++i) {
            EXPECT_NEAR(samples[i].y, reference[i].y, c.tolerance) << "point " << i;
            EXPECT_NEAR(samples[i].u, reference[i].u, c.tolerance) << "point " << i;
            EXPECT_NEAR(samples[i].v, reference[i].v, c.tolerance) << "point " << i;
        }
        observer.video.reset();
        observer.audio.reset();
    }
}

// H.264 with B-frames: the decoder holds the first frames back, so configuring sees packets
// that complete no frame and prepares the stream only after several; without B-frames every
// packet completes one.
TEST_F(DeliveredFormatsTest, DecoderThatHoldsFramesBackPreparesTheStreamLater)
{
    for (const bool bFrames : {false, true}) {
        SCOPED_TRACE(bFrames ? "B-frames" : "no B-frames");
        Emulation::Machine::Instance().Reset();
        units.clear();
        Emulation::Device camera = Camera(MEDIASUBTYPE_H264);
        camera.input.h264BFrames = bFrames;
        Emulation::Machine::Instance().AddDevice(camera);
        UseCamera();
        const LogCapture trace(4000);
        const auto session = MakeSession();
        session->Start(&observer);
        ASSERT_TRUE(observer.video);
        const auto sink = VideoSink::Create();
        observer.video->AttachStream(sink);
        EXPECT_TRUE(sink->WaitForData(10, 20s));
        session->Stop();
        const std::vector<std::string> texts = trace.Texts();
        const auto configured = std::find(texts.begin(), texts.end(), "Stream configuring done");
        ASSERT_NE(configured, texts.end());
        const auto notReady = std::count(texts.begin(), configured, std::string("Video frame not ready"));
        if (bFrames)
            EXPECT_GE(notReady, 1);
        else
            EXPECT_EQ(notReady, 0);
        observer.video.reset();
    }
}

// A damaged JPEG completes no frame: it is skipped and capture goes on with the next.
TEST_F(DeliveredFormatsTest, DamagedJpegIsSkippedAndCaptureGoesOn)
{
    Emulation::Device camera = Camera(MEDIASUBTYPE_MJPG);
    camera.input.corruptEveryNthFrame = 4;
    Emulation::Machine::Instance().AddDevice(camera);
    UseCamera();
    const LogCapture trace(4000);
    const auto session = MakeSession();
    session->Start(&observer);
    ASSERT_TRUE(observer.video);
    const auto sink = VideoSink::Create();
    observer.video->AttachStream(sink);
    ASSERT_TRUE(sink->WaitForData(12, 20s));
    session->Stop();
    const std::vector<std::string> texts = trace.Texts();
    EXPECT_GE(std::count(texts.begin(), texts.end(), std::string("Video frame not ready")), 2);
    for (const auto& frame : sink->Received())
        EXPECT_EQ(frame->GetWidth(), 320);
    const std::vector<std::string> events = journal.Events();
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("error", 0) == 0; }), 0);
    EXPECT_EQ(events.back(), "stopped");
}

// A host may keep a stopped session a long while before it lets go of it: Stop closes the
// decoders, whose frames and tables are the largest thing a session holds (an H.264 decoder at
// 1280x720 keeps megabytes of reference pictures), so letting go afterwards frees next to
// nothing. The same session on a raw camera, whose decoder holds nothing, says what letting go
// frees apart from decoders.
TEST_F(DeliveredFormatsTest, StopClosesTheDecodersBeforeTheSessionIsLetGo)
{
    struct Case {
        const char* name;
        GUID subtype;
    };
    const Case cases[] = {{"YUY2", MEDIASUBTYPE_YUY2}, {"MJPG", MEDIASUBTYPE_MJPG}, {"H264", MEDIASUBTYPE_H264}};
    std::map<std::string, std::int64_t> freedOnRelease;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Emulation::Machine::Instance().Reset();
        units.clear();
        log.Clear();
        Emulation::Device camera = Emulation::MakeDevice(Emulation::Category::Video, "Camera", kCameraId,
            {Emulation::CapturePin(Emulation::RecordKind::Video,
                {Emulation::VideoCapability(640, 480, 333333, 2000000), Emulation::VideoCapability(1280, 720, 333333, 2000000, c.subtype)})});
        camera.input.h264BFrames = true;
        Emulation::Machine::Instance().AddDevice(camera);
        const auto large = FakeVideoSettings::Create(640, 480, 30);
        const auto wide = FakeVideoSettings::Create(1280, 720, 30);
        const auto device = FakeDevice::Create(CaptureType::CAPTURE_TYPE_VIDEO, "Camera", kCameraId, {large, wide});
        units.emplace_back(device, wide);
        boost::intrusive_ptr<ICaptureSession> session = MakeSession();
        session->Start(&observer);
        ASSERT_TRUE(observer.video);
        const auto sink = VideoSink::Create();
        observer.video->AttachStream(sink);
        ASSERT_TRUE(sink->WaitForData(8, 20s));
        session->Stop();
        observer.video.reset();
        // A Stop that gave up on joining a loaded machine's worker closed the decoders itself; the
        // worker lets the input (and its encoder) go once its read returns.
        ASSERT_TRUE(log.WaitFor("Input format context closed", 20s));
        const std::int64_t stopped = HeapBytes();
        session.reset();
        freedOnRelease[c.name] = stopped - HeapBytes();
    }
    // MJPEG's full-range 4:2:2 goes through the host converter's range pass, which keeps its
    // 4:2:0 output picture (1.38 MB at 1280x720) until the session is let go: as large as what an
    // open MJPEG decoder holds (2 MB), so only H.264's reference pictures (9 MB) tell a decoder
    // left open apart. MJPEG's figure is printed for the log.
    EXPECT_LT(freedOnRelease["H264"] - freedOnRelease["YUY2"], 1280 * 720) << "H.264 decoder still open after Stop";
    std::printf("freed on release beyond a raw camera's: MJPG %lld, H264 %lld bytes\n",
        static_cast<long long>(freedOnRelease["MJPG"] - freedOnRelease["YUY2"]),
        static_cast<long long>(freedOnRelease["H264"] - freedOnRelease["YUY2"]));
}

// Video at 1000 fps with a microphone 6 s late: configuring reads 1000 packets without audio
// and starts with video alone. The start-up limit (5 s of wall time, the session's own) may still
// come first on a machine too loaded to read 1000 packets in 5 s (the first 1000 are due within
// 1 s, and the input hands out what is overdue at once): then the limit's path starts video
// alone, and the packets read are counted all the same, so either way the test says which rule
// ended configuring and checks it.
TEST_F(DeliveredFormatsTest, ConfiguringGivesUpOnALateStreamAfterAThousandPackets)
{
    Emulation::Device camera = Camera(MEDIASUBTYPE_YUY2, 10000);
    Emulation::Machine::Instance().AddDevice(camera);
    Emulation::Device microphone = Emulation::MakeMicrophone("Microphone", kMicrophoneId);
    microphone.input.firstFrameLateSeconds = 6.0;
    Emulation::Machine::Instance().AddDevice(microphone);
    UseCamera(1000);
    UseMicrophone();
    const LogCapture trace(4000);
    const auto session = MakeSession();
    session->Start(&observer);
    ASSERT_TRUE(trace.WaitFor("Stream configuring partially done", 20s));
    const std::vector<std::string> events = journal.Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "started video"), events.end());
    EXPECT_TRUE(observer.video);
    EXPECT_FALSE(observer.audio);
    session->Stop();

    const std::vector<std::string> texts = trace.Texts();
    const auto begin = std::find(texts.begin(), texts.end(), "Stream configuring...");
    const auto end = std::find(begin, texts.end(), "Stream configuring partially done");
    ASSERT_NE(end, texts.end());
    const auto reads = std::count(begin, end, std::string("Trying to read packet"));
    if (std::find(texts.begin(), texts.end(), "Session creation time has expired") == texts.end()) {
        EXPECT_EQ(reads, 1000);
    } else {
        // The limit came first: the worker stopped configuring at its next packet.
        EXPECT_LE(reads, 1000);
        EXPECT_TRUE(trace.Contains("Some stream found, continue"));
    }
}

} // namespace
