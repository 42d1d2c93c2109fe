#include "CaptureSession/AudioStreamProcessor.h"

#include "CaptureSession/FrameDecoder.h"
#include "CaptureUtils/StreamSplitter.h"
#include "MediaData/DataAudioFF.h"
#include "ffmpeg/SafeFrame.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <glog/logging.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace Quenda {
namespace Kestrix {
namespace DShow {

namespace {

constexpr std::int64_t kMicrosecondsPerSecond = 1000000;

// The size the settings' format gives for the frame's samples, never past the end of the
// frame's first data plane: with a format left to the device, or a planar sample format, the
// decoded data can be smaller than the settings promise.
int BoundedBufferSize(const Proc::SampleInfo& info, const AVFrame& frame)
{
    const std::int64_t wanted = std::int64_t(info.bitsPerSample / 8) * frame.nb_samples * info.channels;
    const AVSampleFormat format = static_cast<AVSampleFormat>(frame.format);
    const int bytesPerSample = av_get_bytes_per_sample(format);
    const int planeChannels = av_sample_fmt_is_planar(format) ? 1 : frame.ch_layout.nb_channels;
    const std::int64_t available = std::int64_t(bytesPerSample) * frame.nb_samples * planeChannels;
    return static_cast<int>(std::max<std::int64_t>(0, std::min({wanted, available, std::int64_t(INT_MAX)})));
}

// The host's name for a decoded frame's layout; a layout FFmpeg gives in no channel order is
// taken as FFmpeg's default one for its channel count.
Proc::ChannelLayout HostLayout(const AVChannelLayout& layout)
{
    std::uint64_t mask = 0;
    if (layout.order == AV_CHANNEL_ORDER_NATIVE) {
        mask = layout.u.mask;
    } else if (layout.nb_channels > 0) {
        AVChannelLayout standard{};
        av_channel_layout_default(&standard, layout.nb_channels);
        if (standard.order == AV_CHANNEL_ORDER_NATIVE)
            mask = standard.u.mask;
        av_channel_layout_uninit(&standard);
    }
    if (mask == 0)
        return Proc::CH_LAYOUT_NONE;
    for (int value = Proc::CH_LAYOUT_MONO; value <= Proc::CH_LAYOUT_STEREO_DOWNMIX; ++value) {
        const Proc::ChannelLayout candidate = static_cast<Proc::ChannelLayout>(value);
        if (Proc::ChannelLayoutMask(candidate) == mask)
            return candidate;
    }
    return Proc::CH_LAYOUT_NONE;
}

// A device left to its own format delivers what it chooses; the samples are labelled with that,
// or a 22050 Hz mono device would be played as the settings' 48000 Hz stereo.
void LabelWithDelivered(Proc::IFormatCodecAudio& format, const AVCodecContext& context, const AVFrame& frame)
{
    const int rate = frame.sample_rate > 0 ? frame.sample_rate : context.sample_rate;
    if (rate > 0)
        format.SetSampleRate(rate);
    const Proc::ChannelLayout layout = HostLayout(frame.ch_layout.nb_channels > 0 ? frame.ch_layout : context.ch_layout);
    if (layout != Proc::CH_LAYOUT_NONE)
        format.SetChannelLayout(layout);
    if (frame.format != AV_SAMPLE_FMT_NONE)
        format.SetSampleFormat(static_cast<Proc::SampleFormats>(frame.format));
}

} // namespace

AudioStreamProcessor::AudioStreamProcessor(
    const boost::intrusive_ptr<IAudioCaptureSettingsDShow>& settings, std::shared_ptr<ICaptureClock> clock)
    : settings(settings)
    , clock(std::move(clock))
{
}

CaptureType::Values AudioStreamProcessor::Prepare(AVCodecContext* context, const AVPacket& packet)
{
    VLOG(4000) << "Preparing audio frame processor...";
    Proc::SafeFrame frame;
    if (!DecodeAudio(context, frame.Get(), packet))
        return CaptureType::Values(0);
    format = settings->GetFormat()->Clone();
    if (formatLeftToDevice)
        LabelWithDelivered(*format, *context, *frame.Get());
    // Settings of a depth other than 8 or 16 bits leave the sample format open, and no host can
    // read samples labelled so: they get the decoder's.
    if (format->GetSampleFormat() == Proc::SAMPLE_FMT_NONE && frame->format != AV_SAMPLE_FMT_NONE)
        format->SetSampleFormat(static_cast<Proc::SampleFormats>(frame->format));
    const boost::intrusive_ptr<IStreamProviderSplitter<IStreamAudio>> created = StreamSplitter<IStreamAudio>::Create();
    created->SetFormat(format);
    {
        const std::lock_guard<std::mutex> lock(splitterMutex);
        splitter = created;
    }
    VLOG(4000) << "Preparing audio frame processor done";
    return CaptureType::CAPTURE_TYPE_AUDIO;
}

void AudioStreamProcessor::Process(AVCodecContext* context, const AVPacket& packet)
{
    if (!splitter)
        return;
    VLOG(4000) << "Processing audio frame...";
    const Proc::SafeFrame frame = ReuseFrame(decoded);
    if (!DecodeAudio(context, frame.Get(), packet))
        return;
    Proc::SampleInfo info;
    info.Init(format->GetSampleFormat(), format->GetSampleRate(), format->GetChannelLayout());
    const boost::intrusive_ptr<Proc::IDataAudio> data =
        Proc::DataAudioFF::CreateByBuffer(info, frame->data[0], BoundedBufferSize(info, *frame.Get()));
    if (info.sampleRate > 0)
        data->SetDuration(std::int64_t(frame->nb_samples) * kMicrosecondsPerSecond / info.sampleRate);
    data->SetTimestamp(clock->GetTime().count());
    splitter->PushData(data);
    VLOG(4000) << "Processing audio frame done";
}

boost::intrusive_ptr<IStreamProviderSplitter<IStreamAudio>> AudioStreamProcessor::GetSplitter() const
{
    const std::lock_guard<std::mutex> lock(splitterMutex);
    return splitter;
}

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
