/*
 * Checks who owns the memory behind media data objects. Video data takes its own reference to the
 * buffers of a decoded frame and shares the pixels, while audio data copies the samples it is
 * given. The tests then release or overwrite the source and read the data again. They also cover
 * sizes, packed copies, times and the input that Create and CreateByBuffer refuse.
 */
#include "FrameSupport.h"
#include "Format/FormatException.h"
#include "MediaData/DataAudioFF.h"
#include "MediaData/DataVideoFF.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/buffer.h>
}

using namespace Quenda::Proc;
using Quenda::TestSupport::MakeFrame;

namespace {

TEST(MediaData, VideoDataSharesTheDecodedFrameWithoutCopying)
{
    auto frame = MakeFrame(AV_PIX_FMT_YUV420P, 64, 48, 0x40);
    ASSERT_TRUE(frame);
    const std::uint8_t* pixels = frame->data[0];

    const auto data = DataVideoFF::Create(frame.get(), FrameInfo{64, 48, 1, 1});
    EXPECT_EQ(data->GetData(0), pixels);
    // One reference belongs to the frame and one to the data. A deep copy would leave the count at
    // 1.
    EXPECT_EQ(av_buffer_get_ref_count(frame->buf[0]), 2);
    // The decoder unreferences its frame for the next packet; the data keeps the pixels.
    frame.reset();
    EXPECT_EQ(data->GetData(0), pixels);
    // Index 3071 lies inside the luma buffer with or without row padding, and MakeFrame filled all
    // of it with 0x40.
    EXPECT_EQ(data->GetData(0)[64 * 47 + 63], 0x40);

    EXPECT_EQ(data->GetPixelFormat(), PIX_FMT_YUV420P);
    EXPECT_EQ(data->GetPlaneCount(), 3);
    // A plane index outside 0 to 2 gives null, so a caller can probe without checking the count
    // first.
    EXPECT_EQ(data->GetData(3), nullptr);
    EXPECT_EQ(data->GetData(-1), nullptr);
    EXPECT_EQ(data->GetWidth(), 64);
    EXPECT_EQ(data->GetHeight(), 48);
    EXPECT_EQ(data->GetFrameInfo(), (FrameInfo{64, 48, 1, 1}));
    EXPECT_EQ(data->GetFrame()->data[0], pixels);
}

TEST(MediaData, VideoDataTimesAndPackedCopy)
{
    auto frame = MakeFrame(AV_PIX_FMT_NV12, 6, 4, 7);
    ASSERT_TRUE(frame);
    const auto data = DataVideoFF::Create(frame.get(), FrameInfo{6, 4, 0, 1});
    data->SetTimestamp(1234567);
    data->SetDuration(33333);
    EXPECT_EQ(data->GetTimestamp(), 1234567);
    EXPECT_EQ(data->GetDuration(), 33333);
    // The aspect 0/1 passed to Create is unknown and reads back as square.
    EXPECT_EQ(data->GetPixelAspect(), boost::rational<long long>(1, 1));

    // 24 luma bytes and 2 chroma rows of 6 make 36: the size counts pixels only, without the
    // padding the frame's rows may have.
    ASSERT_EQ(data->GetBufferSize(), 6u * 4 + 6 * 2);
    std::vector<std::uint8_t> packed(data->GetBufferSize(), 0);
    // A buffer one byte too small is refused by the return value.
    EXPECT_FALSE(data->CopyTo(packed.data(), packed.size() - 1));
    ASSERT_TRUE(data->CopyTo(packed.data(), packed.size()));
    EXPECT_EQ(packed, std::vector<std::uint8_t>(packed.size(), 7));
}

TEST(MediaData, VideoDataRefusesAFrameWithoutPixels)
{
    Quenda::TestSupport::FramePtr empty(av_frame_alloc());
    EXPECT_THROW(DataVideoFF::Create(empty.get(), FrameInfo{0, 0, 1, 1}), FormatException);
    EXPECT_THROW(DataVideoFF::Create(nullptr, FrameInfo{0, 0, 1, 1}), FormatException);
}

TEST(MediaData, AudioDataCopiesTheSamples)
{
    SampleInfo info;
    info.Init(SAMPLE_FMT_S16, 48000, CH_LAYOUT_STEREO);
    std::vector<std::uint8_t> samples(4096);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint8_t>(i);

    const auto data = DataAudioFF::CreateByBuffer(info, samples.data(), static_cast<int>(samples.size()));
    // Wiping the source proves the copy: the checks below still find the old bytes, such as 4095 %
    // 256 = 255 at the end.
    std::fill(samples.begin(), samples.end(), 0);
    ASSERT_EQ(data->GetSize(), 4096u);
    EXPECT_NE(data->GetData(), samples.data());
    EXPECT_EQ(data->GetData()[4095], 4095 % 256);
    // A sample here spans both channels: 4096 / (2 channels * 2 bytes) = 1024.
    EXPECT_EQ(data->GetSampleCount(), 1024);
    EXPECT_EQ(data->GetSampleInfo().sampleRate, 48000);
    data->SetDuration(21333);
    data->SetTimestamp(-5);
    EXPECT_EQ(data->GetDuration(), 21333);
    EXPECT_EQ(data->GetTimestamp(), -5);
}

TEST(MediaData, AudioDataSizeEdges)
{
    SampleInfo unknownDepth;
    unknownDepth.Init(SAMPLE_FMT_NONE, 44100, CH_LAYOUT_STEREO);
    const std::uint8_t byte = 1;
    const auto empty = DataAudioFF::CreateByBuffer(unknownDepth, &byte, 0);
    EXPECT_EQ(empty->GetSize(), 0u);
    EXPECT_EQ(empty->GetData(), nullptr);
    EXPECT_EQ(empty->GetSampleCount(), 0);
    EXPECT_EQ(DataAudioFF::CreateByBuffer(unknownDepth, nullptr, 0)->GetSize(), 0u);
    // Without a sample format the depth is 0 bits, so a byte count can't be divided into samples;
    // the count is 0 even though one byte is stored.
    EXPECT_EQ(DataAudioFF::CreateByBuffer(unknownDepth, &byte, 1)->GetSampleCount(), 0);

    EXPECT_THROW(DataAudioFF::CreateByBuffer(unknownDepth, &byte, -1), FormatException);
    // A null pointer is accepted only together with size 0, as above.
    EXPECT_THROW(DataAudioFF::CreateByBuffer(unknownDepth, nullptr, 16), FormatException);
}

} // namespace
