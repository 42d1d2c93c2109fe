/*
 * Checks that separately created capture clocks read one shared time base, never step back and do
 * not run ahead of std::chrono::steady_clock, and that the FFmpeg helpers turn media types, codec
 * ids and error codes into text.
 */
#include "CaptureUtils/SteadyCaptureClock.h"
#include "FFmpegHelper/FFmpegHelper.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/error.h>
}

using namespace Quenda;

namespace {

TEST(CaptureClock, NeverGoesBackAndClocksShareATimeBase)
{
    const auto clock = Kestrix::SteadyCaptureClock::Create();
    const auto other = Kestrix::SteadyCaptureClock::Create();
    Kestrix::CaptureTime previous = clock->GetTime();
    for (int i = 0; i < 10000; ++i) {
        const Kestrix::CaptureTime now = clock->GetTime();
        ASSERT_GE(now, previous);
        previous = now;
    }
    EXPECT_GE(other->GetTime(), previous);
    const auto steady = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // steady_clock is read last, so an earlier reading on the same epoch can be at most equal to
    // it, which happens when both fall in one microsecond.
    EXPECT_LE(previous.count(), steady.count());
}

TEST(FFmpegHelper, Texts)
{
    EXPECT_EQ(Proc::GetMediaTypeName(AVMEDIA_TYPE_VIDEO), "video");
    EXPECT_EQ(Proc::GetMediaTypeName(AVMEDIA_TYPE_AUDIO), "audio");
    EXPECT_EQ(Proc::GetMediaTypeName(AVMEDIA_TYPE_UNKNOWN), "unknown");
    EXPECT_EQ(Proc::CodecIDToTextID(AV_CODEC_ID_RAWVIDEO), "rawvideo");
    EXPECT_EQ(Proc::CodecIDToTextID(AV_CODEC_ID_PCM_S16LE), "pcm_s16le");
    EXPECT_EQ(Proc::GetErrorDescriptionFFMPEG(AVERROR_EOF), "End of file");
    EXPECT_EQ(Proc::GetErrorDescriptionFFMPEG(AVERROR(ENOENT)), "No such file or directory");
    // Only the presence of some text is checked for this number, not its wording.
    EXPECT_FALSE(Proc::GetErrorDescriptionFFMPEG(-123456789).empty());
}

} // namespace
