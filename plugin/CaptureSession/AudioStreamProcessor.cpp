#include "CaptureSession/AudioStreamProcessor.h"

#include "CaptureSession/FrameDecoder.h"
#include "CaptureSettings/AudioCaptureSettings.h"
#include "CaptureUtils/StreamSplitter.h"
#include "MediaData/DataAudioFF.h"
#include "ffmpeg/SafeFrame.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <glog/logging.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <sstream>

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

// A layout for a channel count the settings do not have: the channel layout table's row, else
// the first of the host's layouts with that many channels. The capture input gives the count
// only, in no channel order.
Proc::ChannelLayout LayoutForChannels(int channels)
{
    for (const int count : {1, 2, 4, 6, 8}) {
        if (count == channels)
            return IAudioCaptureSettingsDShow::ChannelLayoutDescription::Find(channels).layout;
    }
    for (int value = Proc::CH_LAYOUT_MONO; value <= Proc::CH_LAYOUT_STEREO_DOWNMIX; ++value) {
        Proc::SampleInfo info;
        info.Init(Proc::SAMPLE_FMT_S16, 0, static_cast<Proc::ChannelLayout>(value));
        if (info.channels == channels)
            return static_cast<Proc::ChannelLayout>(value);
    }
    return Proc::CH_LAYOUT_NONE;
}

// The samples are labelled with what the decoder delivers wherever it differs from the label:
// a device left to its own format delivers what it chooses (a 22050 Hz mono device would be
// played as the settings' 48000 Hz stereo), and one given a format may still deliver another
// depth. The layout changes only with the channel count, so a device's quad stays the
// settings' quad. Whether anything changed is returned, for the log.
bool LabelWithDelivered(Proc::IFormatCodecAudio& format, int settingsChannels, const AVCodecContext& context,
    const AVFrame& frame)
{
    bool changed = false;
    const int rate = frame.sample_rate > 0 ? frame.sample_rate : context.sample_rate;
    if (rate > 0 && rate != format.GetSampleRate()) {
        format.SetSampleRate(rate);
        changed = true;
    }
    const int channels = frame.ch_layout.nb_channels > 0 ? frame.ch_layout.nb_channels : context.ch_layout.nb_channels;
    if (channels > 0 && channels != settingsChannels) {
        const Proc::ChannelLayout layout = LayoutForChannels(channels);
        if (layout != Proc::CH_LAYOUT_NONE)
            format.SetChannelLayout(layout);
        changed = true;
    }
    if (frame.format != AV_SAMPLE_FMT_NONE && frame.format != format.GetSampleFormat()) {
        format.SetSampleFormat(static_cast<Proc::SampleFormats>(frame.format));
        changed = true;
    }
    return changed;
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
    // Settings of a depth other than 8 or 16 bits leave the sample format open, and no host can
    // read samples labelled so: they get the decoder's, as every other difference does.
    const bool relabelled =
        LabelWithDelivered(*format, settings->GetChannelLayoutDescription().channels, *context, *frame.Get());
    if (relabelled && !formatLeftToDevice && settings->GetFormat()->GetSampleFormat() != Proc::SAMPLE_FMT_NONE) {
        LOG(WARNING) << "The audio device delivers " << format->GetSampleRate() << " Hz, " << format->GetChannels()
                     << " channels, sample format " << format->GetSampleFormat() << " instead of the format asked for;"
                     << " labelled as delivered";
    }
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

void AudioStreamProcessor::LogUndecodable(ICaptureDevice& device, const AVCodecParameters& parameters) const
{
    const int rate = parameters.sample_rate;
    const int channels = parameters.ch_layout.nb_channels;
    // Only the settings know the depth: the capture input names no sample format for it.
    int bits = 0;
    if (const auto* own = dynamic_cast<const AudioCaptureSettings*>(settings.get()))
        bits = own->GetBitsPerSample(rate);
    std::ostringstream depth;
    if (bits > 0 && bits != 8 && bits != 16 && bits != 32)
        depth << bits << "-bit PCM";
    else
        depth << "PCM of a depth other than 8, 16 or 32 bits";
    // Settings of 8 or 16 bits are asked for with their depth, so those open as listed.
    std::ostringstream working;
    for (const boost::intrusive_ptr<ICaptureSettings>& offered : device.GetSettings(CaptureType::CAPTURE_TYPE_AUDIO)) {
        auto* audioSettings = dynamic_cast<IAudioCaptureSettings*>(offered.get());
        if (audioSettings == nullptr)
            continue;
        const boost::intrusive_ptr<Proc::IFormatCodecAudio> offeredFormat = audioSettings->GetFormat();
        const Proc::SampleFormats sampleFormat = offeredFormat->GetSampleFormat();
        if (sampleFormat != Proc::SAMPLE_FMT_U8 && sampleFormat != Proc::SAMPLE_FMT_S16)
            continue;
        const int count = offeredFormat->GetChannels();
        working << (working.tellp() > 0 ? ", " : "") << count << (count == 1 ? " channel at " : " channels at ")
                << offeredFormat->GetSampleRate() << " Hz, " << (sampleFormat == Proc::SAMPLE_FMT_U8 ? 8 : 16)
                << " bits";
    }
    LOG(ERROR) << "The audio device " << device.GetName() << " delivers " << depth.str() << " (" << channels
               << (channels == 1 ? " channel, " : " channels, ") << rate
               << " Hz), which the capture input cannot hand on: it takes 8, 16 or 32 bits. "
               << (working.tellp() > 0 ? "Formats of this device that work: " + working.str()
                                       : std::string("No format of this device is 8 or 16 bits."));
}

boost::intrusive_ptr<IStreamProviderSplitter<IStreamAudio>> AudioStreamProcessor::GetSplitter() const
{
    const std::lock_guard<std::mutex> lock(splitterMutex);
    return splitter;
}

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
