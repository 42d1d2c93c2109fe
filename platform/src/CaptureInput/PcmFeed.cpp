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

// dshow_add_device: sample_fmt_bits_per_sample and waveform_codec_id know 8, 16 and 32 bits only;
// any other depth (24-bit PCM among them) gets no sample format and no codec, though its packets
// still carry the driver's samples.
AVSampleFormat SampleFormatOf(int bitsPerSample)
{
    switch (bitsPerSample) {
    case 8:
        return AV_SAMPLE_FMT_U8;
    case 16:
        return AV_SAMPLE_FMT_S16;
    case 32:
        return AV_SAMPLE_FMT_S32;
    default:
        return AV_SAMPLE_FMT_NONE;
    }
}

AVCodecID CodecOf(AVSampleFormat format)
{
    switch (format) {
    case AV_SAMPLE_FMT_U8:
        return AV_CODEC_ID_PCM_U8;
    case AV_SAMPLE_FMT_S16:
        return AV_CODEC_ID_PCM_S16LE;
    case AV_SAMPLE_FMT_S32:
        return AV_CODEC_ID_PCM_S32LE;
    default:
        return AV_CODEC_ID_NONE;
    }
}

// A WAVEFORMATEX sample fills whole bytes (nBlockAlign); a depth short of them sits in the top bits.
int BytesOf(int bitsPerSample)
{
    return (bitsPerSample + 7) / 8;
}

void Store(std::uint8_t* at, int bytes, double value)
{
    if (bytes == 1) {
        *at = static_cast<std::uint8_t>(std::lround(128.0 + value * 127.0));
        return;
    }
    const double scale = std::ldexp(1.0, 8 * bytes - 1) - 1.0;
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
    // As dshow_add_device fills them: format, codec, rate and a channel count with no order;
    // nothing about block alignment or bit rate.
    AVCodecParameters& parameters = *stream.codecpar;
    parameters.codec_type = AVMEDIA_TYPE_AUDIO;
    parameters.format = SampleFormatOf(choice.bitsPerSample);
    parameters.codec_id = CodecOf(static_cast<AVSampleFormat>(parameters.format));
    parameters.sample_rate = choice.sampleRate;
    av_channel_layout_uninit(&parameters.ch_layout);
    parameters.ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
    parameters.ch_layout.nb_channels = choice.channels;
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
