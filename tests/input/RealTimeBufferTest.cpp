// The emulated capture input's real-time buffer against dshow.c's (callback, shall_we_drop,
// dshow_read_packet): the devices deliver on their own threads whether anyone reads or not, a
// stream that is not read keeps its oldest packets and loses the newest once its bytes reach the
// rtbufsize bound, with dshow's log line, and a full stream takes nothing from another's room.
// No assertion here depends on how fast a thread runs: the tests wait for the drop to be logged
// and allow every packet that may have come while they read.

#include "FFmpegLog.h"

#include "Emulation/DeviceBuilders.h"
#include "Emulation/Machine.h"
#include "Platform/CaptureInput.h"
#include "ffmpeg/SafeTypes.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace Quenda::Proc;
using Quenda::TestSupport::FFmpegLog;

namespace {

const std::string kCameraName = "@device:pnp:buffer-camera";
const std::string kCameraUnique = "@device_pnp_buffer-camera";
const std::string kMicrophoneName = "@device:cm:buffer-mic";
const std::string kMicrophoneUnique = "@device_cm_buffer-mic";
constexpr int kFrameBytes = 640 * 480 * 2; // YUY2
constexpr int kBufferFrames = 5;
constexpr int kRtBufSize = kFrameBytes * kBufferFrames;
constexpr int kFramesPerSecond = 30;
constexpr int kAudioSamplesPerPacket = 48000 * 40 / 1000;

struct Drained {
    std::vector<std::int64_t> videoStamps;
    std::vector<std::int64_t> audioStamps;
    std::chrono::steady_clock::duration took{};
};

class RealTimeBuffer : public testing::Test {
protected:
    static void SetUpTestSuite() { avdevice_register_all(); }
    void SetUp() override
    {
        Emulation::Machine::Instance().Reset();
        Emulation::Machine::Instance().AddDevice(Emulation::MakeDevice(Emulation::Category::Video, "Camera", kCameraName,
            {Emulation::CapturePin(Emulation::RecordKind::Video, {Emulation::VideoCapability(640, 480, 333333, 333333)})}));
        Emulation::Machine::Instance().AddDevice(Emulation::MakeMicrophone("Microphone", kMicrophoneName));
    }
    void TearDown() override { Emulation::Machine::Instance().Reset(); }

    static SafeFormatContextInput Open(const std::string& url)
    {
        SafeDictionary options;
        av_dict_set_int(options.Address(), "rtbufsize", kRtBufSize, 0);
        av_dict_set_int(options.Address(), "audio_buffer_size", 40, 0);
        const AVInputFormat* format = Platform::FindCaptureInputFormat("dshow");
        Platform::PrepareCaptureInput(format, url, options.Address());
        SafeFormatContextInput input(url, format, options.Address());
        // As a reader asks dshow_read_packet not to wait: EAGAIN once the buffer is empty.
        input.Get()->flags |= AVFMT_FLAG_NONBLOCK;
        return input;
    }

    // Everything buffered, read without waiting until the buffer answers EAGAIN.
    static Drained Drain(AVFormatContext* input)
    {
        Drained drained;
        const auto begin = std::chrono::steady_clock::now();
        for (;;) {
            AVPacket packet{};
            SafePacket guard(&packet);
            const int result = av_read_frame(input, &packet);
            if (result == AVERROR(EAGAIN))
                break;
            EXPECT_GE(result, 0);
            if (result < 0)
                break;
            (input->streams[packet.stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? drained.videoStamps
                                                                                               : drained.audioStamps)
                .push_back(packet.pts);
        }
        drained.took = std::chrono::steady_clock::now() - begin;
        return drained;
    }
};

// At most this many frames could have been handed over while the buffer was read.
int FramesWithin(std::chrono::steady_clock::duration took)
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(took).count() * kFramesPerSecond / 1000) + 1;
}

TEST_F(RealTimeBuffer, AStreamNotReadKeepsItsOldestPacketsAndDropsTheNewestAsDshowDoes)
{
    // Errors only; a test waits here for the one it expects.
    const FFmpegLog log(AV_LOG_ERROR);
    SafeFormatContextInput input = Open("video=" + kCameraUnique);
    // Nothing is read: the camera goes on delivering into the buffer, which fills at 20 % a frame.
    ASSERT_TRUE(log.WaitFor("frame dropped!", std::chrono::seconds(30))) << FFmpegLog::Text();
    // shall_we_drop: a frame is dropped at a dropscore (62, 75, 87, 100 %) or more of rtbufsize,
    // here 80 % or 100 %, never before 62 %.
    const std::string text = FFmpegLog::Text();
    const std::string line = "real-time buffer [" + kCameraUnique + "] [video input] too full or near too full (";
    const std::string rest = "% of size: " + std::to_string(kRtBufSize) + " [rtbufsize parameter])! frame dropped!";
    const std::string::size_type at = text.find(line);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string::size_type percent = at + line.size();
    const std::string::size_type end = text.find(rest, percent);
    ASSERT_NE(end, std::string::npos) << text;
    const std::string fullness = text.substr(percent, end - percent);
    EXPECT_TRUE(fullness == "80" || fullness == "100") << text;

    const Drained drained = Drain(input.Get());
    ASSERT_FALSE(drained.videoStamps.empty());
    // The oldest frames stay, the newest go: the first capture is there, and no more than a
    // buffer's worth of old frames comes at once, whatever time passed without reading.
    EXPECT_EQ(drained.videoStamps.front(), 0);
    EXPECT_LE(int(drained.videoStamps.size()), kBufferFrames + FramesWithin(drained.took));
    for (std::size_t i = 1; i < drained.videoStamps.size(); ++i)
        EXPECT_LT(drained.videoStamps[i - 1], drained.videoStamps[i]);
}

TEST_F(RealTimeBuffer, AFullStreamTakesNothingFromAnothersRoom)
{
    // Errors only; a test waits here for the one it expects.
    const FFmpegLog log(AV_LOG_ERROR);
    const auto opened = std::chrono::steady_clock::now();
    SafeFormatContextInput input = Open("video=" + kCameraUnique + ":audio=" + kMicrophoneUnique);
    ASSERT_TRUE(log.WaitFor("[video input] too full", std::chrono::seconds(30))) << FFmpegLog::Text();
    const Drained drained = Drain(input.Get());
    ASSERT_FALSE(drained.audioStamps.empty());
    // Each stream's bytes count against rtbufsize on their own (curbufsize[index]): the
    // microphone's 40 ms packets (7680 bytes) fill it only after 16 s, so none of them was lost
    // while the camera's were dropped, unless this machine took that long.
    if (std::chrono::steady_clock::now() - opened > std::chrono::seconds(15))
        GTEST_SKIP() << "the microphone's own buffer may have filled too";
    EXPECT_EQ(FFmpegLog::Text().find("[audio input] too full"), std::string::npos) << FFmpegLog::Text();
    EXPECT_EQ(drained.audioStamps.front(), 0);
    for (std::size_t i = 1; i < drained.audioStamps.size(); ++i)
        EXPECT_EQ(drained.audioStamps[i] - drained.audioStamps[i - 1], kAudioSamplesPerPacket);
}

} // namespace
