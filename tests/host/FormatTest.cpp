/*
 * Checks the audio and video format objects and the lookup tables behind them. Format objects are
 * made by Create and copied by Clone, and the tests change one copy to show that the other stays
 * as it was. Sample sizes and channel counts are derived from a sample format and a channel
 * layout, and the tables are compared with FFmpeg's own names, sizes and masks. Unknown values are
 * treated in two ways: channel layouts yield zero, while sample and pixel formats throw.
 */
#include "Format/ChannelLayout.h"
#include "Format/FormatException.h"
#include "Format/IFormatCodecAudio.h"
#include "Format/IFormatCodecVideo.h"
#include "Format/PixFmtDescription.h"
#include "Format/SampleFmtRecord.h"
#include "Format/SampleInfo.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

using namespace Quenda::Proc;

namespace {

TEST(Format, AudioCreateGivesOwnObjectAndCloneIsUnshared)
{
    const auto first = IFormatCodecAudio::Create();
    const auto second = IFormatCodecAudio::Create();
    ASSERT_NE(first, second);
    // One reference means that the returned pointer is the sole owner and the object isn't also
    // held elsewhere.
    EXPECT_EQ(first->GetRefCount(), 1);

    first->SetSampleRate(48000);
    first->SetChannelLayout(CH_LAYOUT_STEREO);
    first->SetSampleFormat(SAMPLE_FMT_S16);
    first->SetCodecId(AV_CODEC_ID_PCM_S16LE);
    // Still zero after the changes to first, so the two objects share no state.
    EXPECT_EQ(second->GetSampleRate(), 0);

    const auto clone = first->Clone();
    ASSERT_NE(clone, first);
    EXPECT_EQ(clone->GetRefCount(), 1);
    // Cloning must not leave a reference to the source behind either.
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(clone->GetSampleRate(), 48000);
    EXPECT_EQ(clone->GetChannelLayout(), CH_LAYOUT_STEREO);
    EXPECT_EQ(clone->GetSampleFormat(), SAMPLE_FMT_S16);
    EXPECT_EQ(clone->GetCodecId(), AV_CODEC_ID_PCM_S16LE);

    // The reverse direction: a change to the clone must not show in the source.
    clone->SetSampleRate(8000);
    EXPECT_EQ(first->GetSampleRate(), 48000);
}

TEST(Format, VideoCloneIsUnsharedAndKeepsEveryValue)
{
    const auto format = IFormatCodecVideo::Create();
    EXPECT_EQ(format->GetPixelFormat(), PIX_FMT_NONE);
    format->InitByPixelAspect(1280, 720, 4, 6);
    format->SetPixelFormat(PIX_FMT_NV12);
    // The rate is an exact fraction, so 30000/1001 can be compared for equality without rounding.
    format->SetFrameRate(boost::rational<long long>(30000, 1001));

    const auto clone = format->Clone();
    ASSERT_NE(clone, format);
    EXPECT_EQ(clone->GetRefCount(), 1);
    EXPECT_EQ(clone->GetWidth(), 1280u);
    EXPECT_EQ(clone->GetHeight(), 720u);
    EXPECT_EQ(clone->GetPixelAspect(), boost::rational<long long>(2, 3));
    EXPECT_EQ(clone->GetPixelFormat(), PIX_FMT_NV12);
    EXPECT_EQ(clone->GetFrameRate(), boost::rational<long long>(30000, 1001));
    // The pixel aspect 4/6 comes back reduced to 2/3. The display aspect is (1280 * 2) / (720 * 3)
    // = 2560 / 2160 = 32/27.
    EXPECT_EQ(clone->GetFrameInfo(), (FrameInfo{1280, 720, 2, 3}));
    EXPECT_EQ(clone->GetDisplayAspect(), boost::rational<long long>(32, 27));

    clone->SetFrameRate(boost::rational<long long>(15));
    clone->InitByPixelAspect(640, 480, 1, 1);
    EXPECT_EQ(format->GetFrameRate(), boost::rational<long long>(30000, 1001));
    EXPECT_EQ(format->GetWidth(), 1280u);
}

TEST(Format, UnknownPixelAspectBecomesSquare)
{
    const auto format = IFormatCodecVideo::Create();
    // Zero in either place counts as unknown. A zero denominator has to be caught before a ratio
    // is built, because boost::rational throws on it.
    for (const auto& aspect : {std::make_pair(0u, 1u), std::make_pair(0u, 0u), std::make_pair(3u, 0u)}) {
        format->InitByPixelAspect(320, 240, aspect.first, aspect.second);
        EXPECT_EQ(format->GetFrameInfo(), (FrameInfo{320, 240, 1, 1}))
            << aspect.first << "/" << aspect.second;
    }
}

TEST(Format, SampleInfoFromFormatRateAndLayout)
{
    struct Case {
        SampleFormats format;
        ChannelLayout layout;
        int bits;
        int channels;
        bool planar;
    };
    // The last two rows show that the parts are independent: no sample format gives 0 bits but
    // still 8 channels, and no layout gives 0 channels but still 16 bits.
    const Case cases[] = {
        {SAMPLE_FMT_U8, CH_LAYOUT_MONO, 8, 1, false},
        {SAMPLE_FMT_S16, CH_LAYOUT_STEREO, 16, 2, false},
        {SAMPLE_FMT_FLTP, CH_LAYOUT_QUAD, 32, 4, true},
        {SAMPLE_FMT_S32, CH_LAYOUT_5POINT1, 32, 6, false},
        {SAMPLE_FMT_NONE, CH_LAYOUT_7POINT1, 0, 8, false},
        {SAMPLE_FMT_S16, CH_LAYOUT_NONE, 16, 0, false},
    };
    for (const Case& c : cases) {
        SampleInfo info;
        info.Init(c.format, 44100, c.layout);
        EXPECT_EQ(info.sampleFormat, c.format);
        EXPECT_EQ(info.sampleRate, 44100);
        EXPECT_EQ(info.channelLayout, c.layout);
        EXPECT_EQ(info.bitsPerSample, c.bits) << c.format;
        EXPECT_EQ(info.channels, c.channels) << c.layout;
        EXPECT_EQ(info.planar, c.planar) << c.format;
    }

    // The same values derived through a format object, which has to combine its three separately
    // set fields.
    const auto format = IFormatCodecAudio::Create();
    format->SetSampleFormat(SAMPLE_FMT_S16);
    format->SetSampleRate(48000);
    format->SetChannelLayout(CH_LAYOUT_STEREO);
    const SampleInfo info = format->GetSampleInfo();
    EXPECT_EQ(info.sampleRate, 48000);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(format->GetChannels(), 2);
}

TEST(Format, ChannelLayoutsAreFfmpegMasks)
{
    EXPECT_EQ(ChannelLayoutMask(CH_LAYOUT_MONO), AV_CH_LAYOUT_MONO);
    EXPECT_EQ(ChannelLayoutMask(CH_LAYOUT_STEREO), AV_CH_LAYOUT_STEREO);
    EXPECT_EQ(ChannelLayoutMask(CH_LAYOUT_QUAD), AV_CH_LAYOUT_QUAD);
    EXPECT_EQ(ChannelLayoutMask(CH_LAYOUT_5POINT1), AV_CH_LAYOUT_5POINT1);
    EXPECT_EQ(ChannelLayoutMask(CH_LAYOUT_7POINT1), AV_CH_LAYOUT_7POINT1);
    EXPECT_EQ(ChannelLayoutMask(CH_LAYOUT_STEREO_DOWNMIX), AV_CH_LAYOUT_STEREO_DOWNMIX);
    // Numbers without a layout give an empty mask or zero channels instead of an exception, so
    // callers have to check for zero themselves.
    EXPECT_EQ(ChannelLayoutMask(ChannelLayout(-3)), 0u);
    EXPECT_EQ(ChannelLayoutMask(ChannelLayout(29)), 0u);
    EXPECT_EQ(ChannelLayoutChannels(ChannelLayout(99)), 0);
}

TEST(Format, SampleFormatRecordsHaveFfmpegNames)
{
    EXPECT_EQ(SampleFmtRecord::Find(SAMPLE_FMT_NONE).name, "none");
    // Walks FFmpeg's list up to its end marker, so the records must match it in order and in
    // number. Building against an FFmpeg with a further sample format makes this loop fail until a
    // record is added.
    for (int value = SAMPLE_FMT_U8; value < AV_SAMPLE_FMT_NB; ++value) {
        const SampleFmtRecord& record = SampleFmtRecord::Find(SampleFormats(value));
        EXPECT_EQ(record.format, value);
        EXPECT_EQ(record.name, av_get_sample_fmt_name(AVSampleFormat(value)));
        // FFmpeg reports bytes and the record holds bits: S16 is 2 bytes, so 16.
        EXPECT_EQ(record.bitsPerSample, 8 * av_get_bytes_per_sample(AVSampleFormat(value)));
        EXPECT_EQ(record.planar, av_sample_fmt_is_planar(AVSampleFormat(value)) != 0);
    }
    // The end marker is the first value past the list, and -2 lies just below FFmpeg's "none",
    // which is -1. Both edges must throw.
    EXPECT_THROW(SampleFmtRecord::Find(SampleFormats(AV_SAMPLE_FMT_NB)), FormatException);
    EXPECT_THROW(SampleFmtRecord::Find(SampleFormats(-2)), FormatException);
}

TEST(Format, PixelFormatDescriptions)
{
    EXPECT_EQ(PixFmtDescription::Find(PIX_FMT_NONE).name, "none");
    EXPECT_EQ(PixFmtDescription::Find(PIX_FMT_YUV420P).name, "yuv420p");
    // Eight bits of luma per pixel plus one U and one V byte shared by four pixels: 8 + 16 / 4 =
    // 12.
    EXPECT_EQ(PixFmtDescription::Find(PIX_FMT_NV12).bitsPerPixel, 12);
    EXPECT_EQ(PixFmtDescription::Find(PIX_FMT_NV12).planes, 2);
    EXPECT_EQ(PixFmtDescription::Find(PIX_FMT_YUYV422).name, "yuyv422");
    EXPECT_EQ(PixFmtDescription::Find(PIX_FMT_BGRA).bitsPerPixel, 32);
    // The cast shows that the lookup goes by FFmpeg's number for the format.
    EXPECT_EQ(PixFmtDescription::Find(PixFmt(AV_PIX_FMT_GBRP)).name, "gbrp");
    EXPECT_THROW(PixFmtDescription::Find(PixFmt(AV_PIX_FMT_NB)), FormatException);
    EXPECT_THROW(PixFmtDescription::Find(PixFmt(-7)), FormatException);
}

} // namespace
