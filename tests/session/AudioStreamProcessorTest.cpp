#include "FakeCapture.h"
#include "FfmpegDeleters.h"
#include "SessionHarness.h"

#include "CaptureSession/AudioStreamProcessor.h"
#include "CaptureUtils/SteadyCaptureClock.h"
#include "Format/SampleInfo.h"
#include "MediaData/IDataAudio.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace Quenda;
using namespace Quenda::Kestrix;
using namespace Quenda::TestSupport;

namespace {

// A decoder handing out planar samples, which no capture device delivers but a host must still
// get no byte past the first plane of: the processor's bound on the buffer it hands on.
TEST(AudioStreamProcessor, APlanarFrameHandsOnItsFirstPlaneOnly)
{
    constexpr int kRate = 48000;
    constexpr int kChannels = 2;
    constexpr int kSamples = 480;
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_PCM_S16LE_PLANAR);
    ASSERT_NE(decoder, nullptr);
    Quenda::Ffmpeg::CodecContextPtr context(avcodec_alloc_context3(decoder));
    context->sample_rate = kRate;
    av_channel_layout_default(&context->ch_layout, kChannels);
    ASSERT_GE(avcodec_open2(context.get(), decoder, nullptr), 0);

    // Channel 0 counts up, channel 1 holds 0x7f7f: a byte of the second plane is easy to see.
    Quenda::Ffmpeg::PacketPtr packet(av_packet_alloc());
    ASSERT_GE(av_new_packet(packet.get(), kSamples * kChannels * 2), 0);
    for (int i = 0; i < kSamples; ++i) {
        packet->data[2 * i] = std::uint8_t(i);
        packet->data[2 * i + 1] = std::uint8_t(i >> 8);
    }
    std::memset(packet->data + kSamples * 2, 0x7f, kSamples * 2);

    DShow::AudioStreamProcessor processor(FakeAudioSettings::Create(kChannels, kRate, 16), SteadyCaptureClock::Create());
    ASSERT_EQ(processor.Prepare(context.get(), *packet), CaptureType::CAPTURE_TYPE_AUDIO);
    const boost::intrusive_ptr<AudioSink> sink = AudioSink::Create();
    processor.GetSplitter()->AttachStream(sink);
    processor.Process(context.get(), *packet);

    const auto received = sink->Received();
    ASSERT_EQ(received.size(), 1u);
    const Proc::SampleInfo info = received[0]->GetSampleInfo();
    EXPECT_EQ(info.sampleFormat, Proc::SAMPLE_FMT_S16P);
    EXPECT_EQ(info.channels, kChannels);
    ASSERT_EQ(received[0]->GetSize(), std::size_t(kSamples * 2));
    const std::uint8_t* data = received[0]->GetData();
    for (int i = 0; i < kSamples; ++i) {
        ASSERT_EQ(data[2 * i] | data[2 * i + 1] << 8, i) << "sample " << i;
    }
    EXPECT_EQ(received[0]->GetDuration(), std::int64_t(kSamples) * 1000000 / kRate);
}

} // namespace
