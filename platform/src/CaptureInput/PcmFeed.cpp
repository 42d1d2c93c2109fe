#include "PcmFeed.h"

#include "CaptureMarker.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstring>

namespace Emulation {
namespace CaptureSources {

namespace {

// As loud as FFmpeg's sine source makes it.
constexpr double kAmplitude = 1.0 / 8.0;
constexpr double kPi = 3.14159265358979323846;

AVCodecID CodecOf(int bitsPerSample)
{
    if (bitsPerSample == 8)
        return AV_CODEC_ID_PCM_U8;
    if (bitsPerSample == 16)
        return AV_CODEC_ID_PCM_S16LE;
    return AV_CODEC_ID_PCM_S32LE;
}

int BytesOf(int bitsPerSample)
{
    return bitsPerSample == 8 ? 1 : bitsPerSample == 16 ? 2 : 4;
}

void Store(std::uint8_t* at, int bytes, double value)
{
    if (bytes == 1) {
        *at = static_cast<std::uint8_t>(std::lround(128.0 + value * 127.0));
        return;
    }
    const double scale = bytes == 2 ? 32767.0 : 2147483647.0;
    const std::int64_t sample = std::llround(value * scale);
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>((std::uint64_t(sample) >> (8 * i)) & 0xFF);
}

} // namespace

PcmFeed::PcmFeed(const AudioChoice& choice)
    : choice(choice)
    , bytesPerSample(BytesOf(choice.bitsPerSample))
{
}

int PcmFeed::Describe(AVStream& stream)
{
    AVCodecParameters& parameters = *stream.codecpar;
    parameters.codec_type = AVMEDIA_TYPE_AUDIO;
    parameters.codec_id = CodecOf(choice.bitsPerSample);
    parameters.sample_rate = choice.sampleRate;
    av_channel_layout_default(&parameters.ch_layout, choice.channels);
    parameters.bits_per_coded_sample = bytesPerSample * 8;
    parameters.block_align = bytesPerSample * choice.channels;
    parameters.bit_rate = std::int64_t(choice.sampleRate) * parameters.block_align * 8;
    stream.time_base = AVRational{1, choice.sampleRate};
    return 0;
}

int PcmFeed::Next(AVPacket& packet)
{
    const int frameBytes = bytesPerSample * choice.channels;
    const int result = av_new_packet(&packet, choice.samplesPerPacket * frameBytes);
    if (result < 0)
        return result;
    std::uint8_t* out = packet.data;
    for (int i = 0; i < choice.samplesPerPacket; ++i) {
        const double phase = 2.0 * kPi * double(choice.toneHz) * double((samplesMade + i) % choice.sampleRate)
            / double(choice.sampleRate);
        double value = choice.signal == AudioSignal::Tone ? kAmplitude * std::sin(phase) : 0.0;
        if (CaptureMarker::IsClickSample(samplesMade + i, choice.sampleRate, choice.faults.markerEveryMs))
            value = CaptureMarker::CLICK_LEVEL;
        Store(out, bytesPerSample, value);
        for (int channel = 1; channel < choice.channels; ++channel)
            std::memcpy(out + channel * bytesPerSample, out, std::size_t(bytesPerSample));
        out += frameBytes;
    }
    packet.pts = packet.dts = samplesMade;
    packet.duration = choice.samplesPerPacket;
    packet.flags |= AV_PKT_FLAG_KEY;
    samplesMade += choice.samplesPerPacket;
    return 0;
}

} // namespace CaptureSources
} // namespace Emulation
