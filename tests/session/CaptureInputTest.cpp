/*
 * Opens the emulated dshow input through FFmpeg and checks its streams, packets, errors and
 * threads. The fixture builds a camera and a microphone without adding them; a test adjusts them,
 * adds them to the machine, and opens a URL that names them. Open looks up the format, prepares
 * the URL and options and opens the input, which the tests then read with av_read_frame;
 * OpenFailure turns a refusal into text to compare. The machine is one instance shared by the
 * whole process, so it is reset around each fixture test, and inside loops that build a device per
 * pass.
 */
#include "Platform/CaptureInput.h"

#include "RunningThreads.h"

#include "Emulation/CaptureInputRequest.h"
#include "Emulation/DeviceBuilders.h"
#include "Emulation/Machine.h"
#include "Emulation/ReadGate.h"
#include "core/ProcException.h"
#include "ffmpeg/SafeTypes.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <boost/exception/get_error_info.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace Quenda;
using namespace Quenda::Proc;

namespace {

// A URL names a device by its unique form, in which each colon of the display name is an
// underscore. Colons separate the parts of a dshow URL, as in "video=...:audio=...", so a name
// that kept them could not be told from the next part.
const std::string kCameraName = "@device:pnp:camera#1";
const std::string kCameraUnique = "@device_pnp_camera#1";
const std::string kMicrophoneName = "@device:cm:mic";
const std::string kMicrophoneUnique = "@device_cm_mic";

// The emulated dshow input opened for real, as the session opens it.
class EmulatedCaptureInput : public testing::Test {
protected:
    // Registers libavdevice's formats once, before a test of this suite looks one up.
    static void SetUpTestSuite() { avdevice_register_all(); }

    // Only builds the devices, so that a test can still change them before they are added. The
    // camera offers 640x480 at 333333 to 2000000 units of 100 ns per frame, which is 30 down to 5
    // fps, and 320x240 in NV12 at 30 fps only.
    void SetUp() override
    {
        Emulation::Machine::Instance().Reset();
        Emulation::Device camera = Emulation::MakeDevice(Emulation::Category::Video, "Camera", kCameraName,
            {Emulation::CapturePin(Emulation::RecordKind::Video,
                {Emulation::VideoCapability(640, 480, 333333, 2000000),
                    Emulation::VideoCapability(320, 240, 333333, 333333, MEDIASUBTYPE_NV12)})});
        cameraDevice = camera;
        microphoneDevice = Emulation::MakeMicrophone("Microphone", kMicrophoneName);
    }

    void TearDown() override { Emulation::Machine::Instance().Reset(); }

    // Tests set up cameraDevice and microphoneDevice before this call. The ids AddDevice returns
    // are dropped here, so a test that unplugs a device adds it itself.
    void Plug()
    {
        Emulation::Machine::Instance().AddDevice(cameraDevice);
        Emulation::Machine::Instance().AddDevice(microphoneDevice);
    }

    // The same dictionary goes by address through both steps, so an entry changed while preparing
    // is what the open sees. The format check is an EXPECT because a gtest ASSERT needs a function
    // returning void. A refused open leaves as a ParserException.
    static SafeFormatContextInput Open(const std::string& url, SafeDictionary& options)
    {
        const AVInputFormat* format = Platform::FindCaptureInputFormat("dshow");
        EXPECT_NE(format, nullptr);
        Platform::PrepareCaptureInput(format, url, options.Address());
        return SafeFormatContextInput(url, format, options.Address());
    }

    // Gives the exception's description, "no description" if it carries none, or "opened" if
    // nothing was thrown, so one string comparison also catches an open that should have failed.
    // Exceptions of other types pass through to gtest.
    static std::string OpenFailure(const std::string& url, SafeDictionary& options)
    {
        try {
            Open(url, options);
        } catch (const ParserException& error) {
            const std::string* description = boost::get_error_info<TagDescription>(error);
            return description != nullptr ? *description : "no description";
        }
        return "opened";
    }

    Emulation::Device cameraDevice;
    Emulation::Device microphoneDevice;
};

TEST_F(EmulatedCaptureInput, DeliversRawVideoAndPcmInTheRequestedFormat)
{
    Plug();
    SafeDictionary options;
    av_dict_set(options.Address(), "video_size", "320x240", 0);
    av_dict_set(options.Address(), "framerate", "30/1", 0);
    av_dict_set_int(options.Address(), "sample_rate", 48000, 0);
    av_dict_set_int(options.Address(), "channels", 2, 0);
    av_dict_set_int(options.Address(), "audio_buffer_size", 40, 0);
    // The video part comes first in the URL, and the checks below expect video as stream 0 and
    // audio as stream 1.
    SafeFormatContextInput input = Open("video=" + kCameraUnique + ":audio=" + kMicrophoneUnique, options);

    ASSERT_EQ(input.Get()->nb_streams, 2u);
    const AVCodecParameters* video = input.Get()->streams[0]->codecpar;
    const AVCodecParameters* audio = input.Get()->streams[1]->codecpar;
    EXPECT_EQ(video->codec_id, AV_CODEC_ID_RAWVIDEO);
    // No pixel format was requested: NV12 follows from the size, since the camera offers 320x240
    // in that format alone.
    EXPECT_EQ(video->format, AV_PIX_FMT_NV12);
    EXPECT_EQ(video->width, 320);
    EXPECT_EQ(video->height, 240);
    EXPECT_EQ(audio->codec_id, AV_CODEC_ID_PCM_S16LE);
    EXPECT_EQ(audio->sample_rate, 48000);
    EXPECT_EQ(audio->ch_layout.nb_channels, 2);

    bool sawAudio = false;
    // The test does not rely on how packets of the two streams interleave. It reads until the
    // first audio packet, and the limit of 20 reads ends the loop if none comes.
    for (int read = 0; read < 20 && !sawAudio; ++read) {
        AVPacket packet{};
        SafePacket guard(&packet);
        ASSERT_GE(av_read_frame(input.Get(), &packet), 0);
        if (packet.stream_index == 1) {
            sawAudio = true;
            EXPECT_EQ(packet.size, 1920 * 2 * 2); // 40 ms of 16-bit stereo at 48 kHz
        }
    }
    EXPECT_TRUE(sawAudio);

    // The recorded request must hold the URL unchanged and all five options set above, with the
    // first one set still in front.
    const Emulation::CaptureInputRequest request = Emulation::LastCaptureInputRequest();
    EXPECT_EQ(request.url, "video=" + kCameraUnique + ":audio=" + kMicrophoneUnique);
    ASSERT_EQ(request.options.size(), 5u);
    EXPECT_EQ(request.options[0], std::make_pair(std::string("video_size"), std::string("320x240")));
}

TEST_F(EmulatedCaptureInput, LateDeviceIsLateByItsTimestamps)
{
    // Three camera frames span at most 0.6 s even at 5 fps, the camera's slowest rate, far less
    // than these six seconds. An audio packet among the three reads would therefore mean the delay
    // was ignored.
    microphoneDevice.input.firstFrameLateSeconds = 6.0;
    Plug();
    SafeDictionary options;
    SafeFormatContextInput input = Open("video=" + kCameraUnique + ":audio=" + kMicrophoneUnique, options);
    // Each stream keeps its own clock: the late microphone holds back nothing of the camera's.
    for (int read = 0; read < 3; ++read) {
        AVPacket packet{};
        SafePacket guard(&packet);
        ASSERT_GE(av_read_frame(input.Get(), &packet), 0);
        EXPECT_EQ(packet.stream_index, 0) << "video flows from the start";
    }
}

TEST_F(EmulatedCaptureInput, MoreChannelsThanALayoutNamesAreDelivered)
{
    // Stereo is listed first, so getting 12 channels shows that the option chose the capability.
    // The microphone is added alone, which makes audio stream 0.
    microphoneDevice = Emulation::MakeDevice(Emulation::Category::Audio, "Microphone", kMicrophoneName,
        {Emulation::CapturePin(Emulation::RecordKind::Audio,
            {Emulation::AudioCapability(2, 48000, 16), Emulation::AudioCapability(12, 48000, 16)})});
    Emulation::Machine::Instance().AddDevice(microphoneDevice);
    SafeDictionary options;
    av_dict_set_int(options.Address(), "channels", 12, 0);
    av_dict_set_int(options.Address(), "audio_buffer_size", 40, 0);
    SafeFormatContextInput input = Open("audio=" + kMicrophoneUnique, options);
    ASSERT_EQ(input.Get()->nb_streams, 1u);
    EXPECT_EQ(input.Get()->streams[0]->codecpar->ch_layout.nb_channels, 12);
    AVPacket packet{};
    SafePacket guard(&packet);
    ASSERT_GE(av_read_frame(input.Get(), &packet), 0);
    // 40 ms at 48 kHz is 1920 samples per channel; with 12 channels of 2 bytes each that makes
    // 46080 bytes.
    EXPECT_EQ(packet.size, 1920 * 12 * 2);
}

TEST_F(EmulatedCaptureInput, UnpluggedDeviceStopsDelivering)
{
    const Emulation::DeviceId id = Emulation::Machine::Instance().AddDevice(cameraDevice);
    SafeDictionary options;
    SafeFormatContextInput input = Open("video=" + kCameraUnique, options);
    AVPacket packet{};
    SafePacket guard(&packet);
    ASSERT_GE(av_read_frame(input.Get(), &packet), 0);
    // The packet is used again below, and av_read_frame does not release what a packet held
    // before, so it has to be emptied first.
    av_packet_unref(&packet);
    ASSERT_TRUE(Emulation::Machine::Instance().RemoveDevice(id));
    // The very next read must fail, so a frame left over from before the unplug may not be
    // delivered either.
    EXPECT_EQ(av_read_frame(input.Get(), &packet), AVERROR(EIO));
}

// A held read ignores an unplug meanwhile, as a hung driver does, and goes on only once the
// gate is released; it then finds the device gone.
TEST_F(EmulatedCaptureInput, HeldReadWaitsForItsReleaseThroughAnUnplug)
{
    // The gate is shared by the test and the device, and has to be in place before the device is
    // added. It starts open: the first read passes and is not counted as held.
    const auto gate = std::make_shared<Emulation::ReadGate>();
    cameraDevice.input.readGate = gate;
    const Emulation::DeviceId id = Emulation::Machine::Instance().AddDevice(cameraDevice);
    SafeDictionary options;
    SafeFormatContextInput input = Open("video=" + kCameraUnique, options);
    AVPacket packet{};
    SafePacket guard(&packet);
    ASSERT_GE(av_read_frame(input.Get(), &packet), 0);
    av_packet_unref(&packet);
    EXPECT_EQ(gate->HeldReads(), 0);

    // Blocking comes before the reader starts; otherwise its read could slip through and never be
    // held.
    gate->Block();
    // The flag is atomic because it is looked at while the reader runs. The result can be a plain
    // int, since it is read only after join.
    std::atomic<bool> returned{false};
    int result = 0;
    std::thread reader([&] {
        result = av_read_frame(input.Get(), &packet);
        returned = true;
    });
    ASSERT_TRUE(gate->WaitUntilHeld(std::chrono::seconds(30)));
    // The device is removed only once the read is known to be held, so the unplug falls within
    // that read.
    ASSERT_TRUE(Emulation::Machine::Instance().RemoveDevice(id));
    EXPECT_FALSE(returned);
    gate->Release();
    reader.join();
    EXPECT_EQ(result, AVERROR(EIO));
    // The count is of reads that were ever held, so it stays at one after the release.
    EXPECT_EQ(gate->HeldReads(), 1);
}

TEST_F(EmulatedCaptureInput, DeliveryEndsAsAReadFailureRawOrCompressed)
{
    // YUY2 is delivered raw while MJPG passes through an encoder, and both must end in a failed
    // read.
    for (const GUID& subtype : {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_MJPG}) {
        SCOPED_TRACE(IsEqualGUID(subtype, MEDIASUBTYPE_MJPG) ? "MJPG" : "YUY2");
        Emulation::Machine::Instance().Reset();
        Emulation::Device camera = Emulation::MakeDevice(Emulation::Category::Video, "Camera", kCameraName,
            {Emulation::CapturePin(Emulation::RecordKind::Video, {Emulation::VideoCapability(320, 240, 333333, 333333, subtype)})});
        camera.input.endAfterSeconds = 0.2;
        Emulation::Machine::Instance().AddDevice(camera);
        SafeDictionary options;
        SafeFormatContextInput input = Open("video=" + kCameraUnique, options);
        int packets = 0;
        int result = 0;
        // The limit of 100 stops the loop if delivery never ends; the result is then still not
        // negative and the check after the loop fails. The failing read itself is not counted as a
        // packet.
        while (result >= 0 && packets < 100) {
            AVPacket packet{};
            SafePacket guard(&packet);
            result = av_read_frame(input.Get(), &packet);
            packets += result >= 0 ? 1 : 0;
        }
        EXPECT_LT(result, 0);
        // 0.2 s at 30 fps: the packets stamped before the end, none after.
        EXPECT_NEAR(packets, 6, 1);
    }
}

// Closing the input joins every thread it started (each stream's device thread, a compressed
// camera's encoder), whether the devices were still delivering, had ended or had been unplugged
// meanwhile: a thread that outlived the close would run on in the closed input's memory.
TEST_F(EmulatedCaptureInput, ClosingLeavesNoThreadOfTheInputRunning)
{
    // What happens between the first packet and the close: nothing, both devices removed, or the
    // camera running out of frames.
    enum class Then { Close, Unplug, EndOfDelivery };
    struct Case {
        const char* name;
        GUID subtype;
        bool bFrames;
        Then then;
    };
    // The cases pair raw and compressed cameras with the ways an input can end. B-frames make an
    // encoder hold frames back for reordering, so some may still be inside it when the input
    // closes.
    const Case cases[] = {
        {"YUY2 read", MEDIASUBTYPE_YUY2, false, Then::Close},
        {"MJPG read", MEDIASUBTYPE_MJPG, false, Then::Close},
        {"H264 with B-frames read", MEDIASUBTYPE_H264, true, Then::Close},
        {"MJPG unplugged", MEDIASUBTYPE_MJPG, false, Then::Unplug},
        {"H264 unplugged", MEDIASUBTYPE_H264, false, Then::Unplug},
        {"MJPG delivery ended", MEDIASUBTYPE_MJPG, false, Then::EndOfDelivery},
    };
    // ThreadSanitizer starts a thread of its own, for the whole process, at the program's first
    // thread: started here, it is no thread of the input.
    std::thread([] {}).join();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Emulation::Machine::Instance().Reset();
        Emulation::Device camera = Emulation::MakeDevice(Emulation::Category::Video, "Camera", kCameraName,
            {Emulation::CapturePin(Emulation::RecordKind::Video, {Emulation::VideoCapability(320, 240, 333333, 333333, c.subtype)})});
        camera.input.h264BFrames = c.bFrames;
        if (c.then == Then::EndOfDelivery)
            camera.input.endAfterSeconds = 0.2;
        const Emulation::DeviceId cameraId = Emulation::Machine::Instance().AddDevice(camera);
        const Emulation::DeviceId microphoneId = Emulation::Machine::Instance().AddDevice(microphoneDevice);
        // Taken after the devices are added and just before the open, so the threads found beyond
        // this set are those begun since. An empty set would mean the listing itself did not work,
        // as the calling thread always exists.
        const std::set<pid_t> before = TestSupport::ThreadIds();
        ASSERT_FALSE(before.empty());
        {
            // The inner scope closes the input before the threads are compared. Locals are
            // destroyed in reverse order, so the packet's guard goes before the input.
            SafeDictionary options;
            SafeFormatContextInput input = Open("video=" + kCameraUnique + ":audio=" + kMicrophoneUnique, options);
            AVPacket packet{};
            SafePacket guard(&packet);
            ASSERT_GE(av_read_frame(input.Get(), &packet), 0);
            av_packet_unref(&packet);
            // The input's threads are there to be left behind: named, and not exiting.
            EXPECT_GE(TestSupport::ThreadsStillRunning(before).size(), IsEqualGUID(c.subtype, MEDIASUBTYPE_YUY2) ? 2u : 3u);
            // Both devices are removed, so neither stream is left to satisfy the read.
            if (c.then == Then::Unplug) {
                ASSERT_TRUE(Emulation::Machine::Instance().RemoveDevice(cameraId));
                ASSERT_TRUE(Emulation::Machine::Instance().RemoveDevice(microphoneId));
                EXPECT_EQ(av_read_frame(input.Get(), &packet), AVERROR(EIO));
            }
            if (c.then == Then::EndOfDelivery) {
                int result = 0;
                // Only the camera was given an end, yet the reads of the whole input are expected
                // to fail. Packets of both streams count towards the limit of 1000, which keeps
                // the loop finite.
                for (int packets = 0; result >= 0 && packets < 1000; ++packets) {
                    result = av_read_frame(input.Get(), &packet);
                    av_packet_unref(&packet);
                }
                EXPECT_LT(result, 0);
            }
        }
        const std::vector<std::string> running = TestSupport::ThreadsStillRunning(before);
        EXPECT_TRUE(running.empty()) << "still running: " << testing::PrintToString(running);
    }
}

// A camera may offer frames one pixel wide (or of odd sizes) in a subsampled format: they are
// delivered at that size, raw or as JPEG, whichever pattern the camera shows. H.264 at an odd size is what the camera's encoder
// cannot make: a device built in code that offers it is refused, as a format not offered, and
// libx264 is never asked (it leaks what it allocated when it refuses).
TEST_F(EmulatedCaptureInput, SmallAndOddFramesAreDeliveredAtTheirSizeOrRefused)
{
    struct Case {
        const char* name;
        GUID subtype;
        int width;
        int height;
        // False means that opening must fail, although the camera's capability lists exactly this
        // size.
        bool delivered;
    };
    // H264 2x2 is the even-sized counterpart of the two refused cases, where one dimension is odd:
    // the width in 641x480, the height in 640x1.
    const Case cases[] = {
        {"YUY2 1x3", MEDIASUBTYPE_YUY2, 1, 3, true},
        {"UYVY 1x1", MEDIASUBTYPE_UYVY, 1, 1, true},
        {"NV12 1x3", MEDIASUBTYPE_NV12, 1, 3, true},
        {"I420 3x1", MEDIASUBTYPE_I420, 3, 1, true},
        {"YUY2 4x1", MEDIASUBTYPE_YUY2, 4, 1, true},
        {"NV12 5x5", MEDIASUBTYPE_NV12, 5, 5, true},
        {"MJPG 1x3", MEDIASUBTYPE_MJPG, 1, 3, true},
        {"H264 2x2", MEDIASUBTYPE_H264, 2, 2, true},
        {"H264 641x480", MEDIASUBTYPE_H264, 641, 480, false},
        {"H264 640x1", MEDIASUBTYPE_H264, 640, 1, false},
    };
    // testsrc2 and color draw into the subsampled format itself, the other patterns convert to it.
    const Emulation::VideoPattern patterns[] = {Emulation::VideoPattern::TestSrc, Emulation::VideoPattern::TestSrc2,
        Emulation::VideoPattern::Color};
    // Ten cases with three patterns give 30 passes, each on a freshly reset machine with one
    // camera.
    for (const Case& c : cases)
    for (const Emulation::VideoPattern pattern : patterns) {
        SCOPED_TRACE(std::string(c.name) + ", pattern " + std::to_string(static_cast<int>(pattern)));
        Emulation::Machine::Instance().Reset();
        Emulation::Device camera = Emulation::MakeDevice(Emulation::Category::Video, "Camera", kCameraName,
            {Emulation::CapturePin(Emulation::RecordKind::Video, {Emulation::VideoCapability(c.width, c.height, 333333, 333333, c.subtype)})});
        camera.input.pattern = pattern;
        Emulation::Machine::Instance().AddDevice(camera);
        SafeDictionary options;
        // av_dict_set copies the value when no flag is given, so the temporary string may end with
        // this statement.
        av_dict_set(options.Address(), "video_size", (std::to_string(c.width) + "x" + std::to_string(c.height)).c_str(), 0);
        if (!c.delivered) {
            EXPECT_EQ(OpenFailure("video=" + kCameraUnique, options),
                "Can't open file: unsupported format or file is corrupted (Input/output error)");
            continue;
        }
        SafeFormatContextInput input = Open("video=" + kCameraUnique, options);
        ASSERT_EQ(input.Get()->nb_streams, 1u);
        const AVCodecParameters* parameters = input.Get()->streams[0]->codecpar;
        EXPECT_EQ(parameters->width, c.width);
        EXPECT_EQ(parameters->height, c.height);
        AVPacket packet{};
        SafePacket guard(&packet);
        ASSERT_EQ(av_read_frame(input.Get(), &packet), 0);
        EXPECT_GT(packet.size, 0);
    }
}

TEST_F(EmulatedCaptureInput, RequestsTheDevicesCannotServeFailToOpen)
{
    Plug();
    // As FFmpeg's dshow input answers: EIO for every refusal it makes itself; a value FFmpeg's
    // option parser cannot take fails before the input sees it, with the parser's code. The words
    // are the C library's (glibc's here; Windows' runtime says "I/O error").
    const std::string refused = "Can't open file: unsupported format or file is corrupted (Input/output error)";
    // The three expected texts differ only in the words in parentheses, which name the error code,
    // so a comparison also shows which stage refused.
    const std::string unreadable = "Can't open file: unsupported format or file is corrupted (Invalid argument)";
    const std::string negative =
        "Can't open file: unsupported format or file is corrupted (Numerical result out of range)";
    // The URL is a std::string because one case has a NUL inside, where a plain C string would
    // end. A null key means no option is set. The expected text is a reference, so the strings
    // above must outlive the table.
    struct Case {
        const char* name;
        std::string url;
        const char* key;
        const char* value;
        const std::string& expected;
    };
    // Most cases change one thing about a request that would otherwise name a plugged device. For
    // example, 60/1 fps is 10000000 / 60 = 166666 units per frame, below the camera's shortest
    // interval of 333333.
    const Case cases[] = {
        {"unknown device", "video=@device_pnp_nothing", nullptr, nullptr, refused},
        {"display name not unique name", "video=" + kCameraName, nullptr, nullptr, refused},
        {"audio id as video", "video=" + kMicrophoneUnique, nullptr, nullptr, refused},
        {"size not offered", "video=" + kCameraUnique, "video_size", "800x600", refused},
        {"rate not offered at size", "video=" + kCameraUnique, "framerate", "60/1", refused},
        // FFmpeg bounds the terms (1000001/33333) and truncates: 333332 units, under the range.
        {"top rate as the driver's own fraction", "video=" + kCameraUnique, "framerate", "10000000/333333", refused},
        {"malformed size", "video=" + kCameraUnique, "video_size", "big", unreadable},
        // The rate is a string option; the input parses it itself.
        {"malformed rate", "video=" + kCameraUnique, "framerate", "fast", refused},
        {"rate not offered", "audio=" + kMicrophoneUnique, "sample_rate", "96000", refused},
        {"malformed sample rate", "audio=" + kMicrophoneUnique, "sample_rate", "fast", unreadable},
        {"channels not offered", "audio=" + kMicrophoneUnique, "channels", "6", refused},
        {"malformed buffer", "audio=" + kMicrophoneUnique, "audio_buffer_size", "-40", negative},
        {"empty string", "", nullptr, nullptr, refused},
        {"no kind", kCameraUnique, nullptr, nullptr, refused},
        {"kind twice", "video=" + kCameraUnique + ":video=" + kCameraUnique, nullptr, nullptr, refused},
        // FFmpeg sees the string up to the NUL, a device that exists; the request was for another.
        {"NUL inside", "video=" + kCameraUnique + std::string(1, '\0') + "x", nullptr, nullptr, refused},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new dictionary for each case, so no option carries over from the one before.
        SafeDictionary options;
        if (testCase.key != nullptr)
            av_dict_set(options.Address(), testCase.key, testCase.value, 0);
        EXPECT_EQ(OpenFailure(testCase.url, options), testCase.expected);
    }
}

TEST_F(EmulatedCaptureInput, RefusingDeviceFailsToOpen)
{
    // The camera is plugged and named correctly, so the failure can come only from this flag. The
    // text is the same as for an unknown device.
    cameraDevice.input.refuseOpen = true;
    Plug();
    SafeDictionary options;
    EXPECT_EQ(OpenFailure("video=" + kCameraUnique, options),
        "Can't open file: unsupported format or file is corrupted (Input/output error)");
}

TEST_F(EmulatedCaptureInput, NoTextOfADeviceReachesTheGraph)
{
    // A display name made to look like graph syntax is only ever compared, never copied.
    const std::string hostile = "@device:x[out0];movie=/etc/passwd,setpts";
    // Both names carry filter syntax, and the URL below is the display name with its colon as an
    // underscore. The open has to succeed, since the graph examined is the one recorded for it.
    Emulation::Device camera = cameraDevice;
    camera.displayName = hostile;
    camera.friendlyName = "movie=/etc/shadow";
    Emulation::Machine::Instance().AddDevice(camera);
    SafeDictionary options;
    SafeFormatContextInput input = Open("video=@device_x[out0];movie=/etc/passwd,setpts", options);
    const std::string graph = Emulation::LastCaptureInputRequest().graph;
    EXPECT_EQ(graph.find("passwd"), std::string::npos) << graph;
    EXPECT_EQ(graph.find("movie"), std::string::npos) << graph;
    // A single stream shows that the brackets and semicolon in the name added no further output.
    EXPECT_EQ(input.Get()->nb_streams, 1u);
}

// Runs without the fixture, so it registers the formats itself. For any name but dshow, as
// rawvideo shows here, the lookup must return the very pointer FFmpeg gives.
TEST(CaptureInputSeam, OtherFormatsAreFFmpegsOwn)
{
    avdevice_register_all();
    EXPECT_EQ(Platform::FindCaptureInputFormat("rawvideo"), av_find_input_format("rawvideo"));
    ASSERT_NE(Platform::FindCaptureInputFormat("dshow"), nullptr);
    EXPECT_STREQ(Platform::FindCaptureInputFormat("dshow")->name, "dshow");
    AVDictionary* options = nullptr;
    // The URL looks like a dshow one, but the format decides: for rawvideo the options stay null,
    // so no dictionary was created.
    Platform::PrepareCaptureInput(av_find_input_format("rawvideo"), "video=x", &options);
    EXPECT_EQ(options, nullptr);
}

} // namespace
