#include "ffmpeg/SafeCodecContext.h"

#include <gtest/gtest.h>

using namespace Quenda::Proc;

namespace {

SafeCodecContext PcmContext()
{
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    parameters->codec_type = AVMEDIA_TYPE_AUDIO;
    parameters->codec_id = AV_CODEC_ID_PCM_S16LE;
    parameters->sample_rate = 48000;
    av_channel_layout_default(&parameters->ch_layout, 2);
    SafeCodecContext context(parameters);
    avcodec_parameters_free(&parameters);
    return context;
}

// Two streams of one media type share one description and so one decoder context: the session
// closes it once per stream. After avcodec_close a flush would reach freed internals.
TEST(CloseDecoder, ASecondCloseOfASharedContextDoesNothing)
{
    SafeCodecContext context = PcmContext();
    ASSERT_EQ(avcodec_open2(context.Get(), avcodec_find_decoder(AV_CODEC_ID_PCM_S16LE), nullptr), 0);
    ASSERT_GT(avcodec_is_open(context.Get()), 0);

    context.CloseDecoder();
    EXPECT_EQ(avcodec_is_open(context.Get()), 0);
    context.CloseDecoder();
    EXPECT_EQ(avcodec_is_open(context.Get()), 0);
    ASSERT_TRUE(context) << "the context itself stays until its owner goes";
}

TEST(CloseDecoder, AContextWhoseDecoderNeverOpenedIsLeftAlone)
{
    SafeCodecContext context = PcmContext();
    context.CloseDecoder();
    EXPECT_EQ(avcodec_is_open(context.Get()), 0);
    SafeCodecContext moved(std::move(context));
    context.CloseDecoder();
}

} // namespace
