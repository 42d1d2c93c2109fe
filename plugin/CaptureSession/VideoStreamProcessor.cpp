/*
 * Turns video packets into timestamped frames for the session's consumers. Prepare decodes one
 * packet to learn the real size and pixel format, then publishes a splitter carrying that format;
 * Process decodes, converts and pushes each later packet through it. Both share lastVideoTime,
 * from which frame durations are computed, and Process does nothing until Prepare has succeeded.
 */
#include "CaptureSession/VideoStreamProcessor.h"

#include "CaptureInterfaces/Constant.h"
#include "CaptureSession/FrameDecoder.h"
#include "CaptureUtils/StreamSplitter.h"
#include "Format/PixFmtDescription.h"
#include "MediaData/DataVideoFF.h"
#include "Processing/ISettingsColorspaceConverter.h"
#include "Processing/SettingsColorspaceConverter.h"
#include "ffmpeg/SafeFrame.h"

#include <glog/logging.h>

namespace Quenda {
namespace Kestrix {
namespace DShow {

VideoStreamProcessor::VideoStreamProcessor(const boost::intrusive_ptr<IVideoCaptureSettingsDShow>& settings,
    std::shared_ptr<ICaptureClock> clock, boost::intrusive_ptr<Proc::IVideoProcessor> converter)
    : settings(settings)
    , clock(std::move(clock))
    , converter(std::move(converter))
{
}

CaptureType::Values VideoStreamProcessor::Prepare(AVCodecContext* context, const AVPacket& packet)
{
    VLOG(4000) << "Preparing video frame processor...";
    // Prepare pushes no frame, but its time is kept so that the first pushed frame's duration
    // counts from this packet.
    lastVideoTime = clock->GetTime().count();
    // Drivers that report no aspect ratio leave it 0/1, which the formats cannot carry.
    if (context->sample_aspect_ratio.num == 0)
        context->sample_aspect_ratio = AVRational{1, 1};
    Proc::SafeFrame frame;
    // An empty result means that nothing was prepared. Format and splitter are not touched yet, so
    // Prepare can be called again with a later packet.
    if (!DecodeVideo(context, frame.Get(), packet))
        return CaptureType::Values(0);

    if (Proc::ISettingsColorspaceConverter* converterSettings =
            dynamic_cast<Proc::ISettingsColorspaceConverter*>(converter.get()))
        converterSettings->SetSettings(Proc::SettingsColorspaceConverter(Constant::AllowedPixelFormats, true));

    const Proc::FrameInfo info{std::uint32_t(context->width), std::uint32_t(context->height),
        std::uint32_t(context->sample_aspect_ratio.num), std::uint32_t(context->sample_aspect_ratio.den)};
    boost::intrusive_ptr<Proc::IDataVideo> data = Proc::DataVideoFF::Create(frame.Get(), info);
    // The pixel format is read only after this conversion, because consumers receive converted
    // frames and the published format must match them, not the decoder's output.
    converter->Process(data);
    const Proc::PixFmt pixelFormat = data->GetPixelFormat();
    VLOG(30) << "Colorspace converter to " << Proc::PixFmtDescription::Find(pixelFormat).name << " initialized";

    // The clone keeps the changes below out of the settings' own format object.
    format = settings->GetFormat()->Clone();
    format->InitByPixelAspect(info.width, info.height, info.aspectNum, info.aspectDen);
    format->SetPixelFormat(pixelFormat);
    // A device left to its own format runs at a rate of its choosing (the first capability of a
    // size, say 15 fps, not the settings' highest).
    if (formatLeftToDevice && streamRate.num > 0 && streamRate.den > 0)
        format->SetFrameRate(boost::rational<long long>(streamRate.num, streamRate.den));
    const boost::intrusive_ptr<IStreamProviderSplitter<IStreamVideo>> created = StreamSplitter<IStreamVideo>::Create();
    created->SetFormat(format);
    {
        // The splitter is stored only after it has its format, so GetSplitter cannot hand out one
        // without.
        const std::lock_guard<std::mutex> lock(splitterMutex);
        splitter = created;
    }
    VLOG(4000) << "Preparing video frame processor done";
    return CaptureType::CAPTURE_TYPE_VIDEO;
}

void VideoStreamProcessor::Process(AVCodecContext* context, const AVPacket& packet)
{
    // No lock is needed for this read: the worker thread running it is also the only writer.
    if (!splitter)
        return;
    VLOG(4000) << "Processing video frame...";
    // The time is taken before decoding, so that the work on the frame does not delay its
    // timestamp.
    const std::int64_t now = clock->GetTime().count();
    const Proc::SafeFrame frame = ReuseFrame(decoded);
    // A failed packet leaves lastVideoTime alone, so the next frame's duration covers the gap:
    // with frames at 1000 and 1080 and a failure at 1040, the second frame lasts 80.
    if (!DecodeVideo(context, frame.Get(), packet))
        return;
    boost::intrusive_ptr<Proc::IDataVideo> data = Proc::DataVideoFF::Create(frame.Get(), format->GetFrameInfo());
    converter->Process(data);
    data->SetDuration(now - lastVideoTime);
    lastVideoTime = now;
    data->SetTimestamp(now);
    splitter->PushData(data);
    VLOG(4000) << "Processing video frame done";
}

// Moves the start of the next duration forward; without it the first pushed frame would also span
// the packets passed over during preparation.
void VideoStreamProcessor::MarkPacketSeen()
{
    lastVideoTime = clock->GetTime().count();
}

boost::intrusive_ptr<IStreamProviderSplitter<IStreamVideo>> VideoStreamProcessor::GetSplitter() const
{
    const std::lock_guard<std::mutex> lock(splitterMutex);
    return splitter;
}

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
