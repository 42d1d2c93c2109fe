#include "CaptureSession/AudioStreamProcessor.h"

#include "CaptureSession/FrameDecoder.h"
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
