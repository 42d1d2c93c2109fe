#include "CaptureSession/InputOptions.h"

#include "CaptureInterfaces/CaptureType.h"
#include "CaptureSession/FrameRateOption.h"
#include "Format/IFormatCodecAudio.h"
#include "Format/IFormatCodecVideo.h"
#include "Platform/CaptureInput.h"

#include <boost/format.hpp>
#include <glog/logging.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <sstream>

namespace Quenda {
namespace Kestrix {
namespace DShow {

namespace {

const std::string kVideoSizeFormat = "%1%x%2%";
// The dshow option's unit is milliseconds: 40 ms packets keep audio close to video.
constexpr int kAudioBufferMs = 40;

// FFmpeg's dshow input drops a frame once its stream's buffered bytes reach rtbufsize, 3041280 by
// default: less than one 1080p YUY2 frame, so a worker that falls behind for a frame loses frames
// the camera delivered. The buffer is raised to one second of the chosen size at 16 bits a pixel
// (YUY2, the deepest format cameras commonly send raw; compressed frames are smaller).
constexpr std::int64_t kDefaultRealTimeBufferBytes = 3041280;
constexpr std::int64_t kRawBytesPerPixel = 2;
constexpr long long kMaxFramesPerSecond = 1000;

std::int64_t RealTimeBufferBytes(const Proc::IFormatCodecVideo& video)
{
    boost::rational<long long> rate = video.GetFrameRate();
    if (rate <= 0)
        rate = 1;
    rate = std::min(rate, boost::rational<long long>(kMaxFramesPerSecond));
    const std::int64_t pixels = std::min<std::int64_t>(std::int64_t(video.GetWidth()) * video.GetHeight(), INT_MAX);
    const std::int64_t perSecond = pixels * kRawBytesPerPixel * rate.numerator();
    const std::int64_t bytes = (perSecond + rate.denominator() - 1) / rate.denominator();
    return std::min<std::int64_t>(bytes, INT_MAX);
}

// A device that offers one format of the kind, or a default copy, is left on its own format.
bool UsesDefaultParameters(ICaptureDevice& device, ICaptureSettings& settings, std::uint32_t type)
{
    return device.GetSettings(type).size() == 1 || settings.IsDefault();
}

} // namespace

InputOptions::InputOptions(const AudioCaptureUnit& audioUnit, const VideoCaptureUnit& videoUnit)
    : audioUnit(audioUnit)
    , videoUnit(videoUnit)
{
}

bool InputOptions::AudioFormatLeftToDevice() const
{
    return audioUnit.IsComplete()
        && UsesDefaultParameters(*audioUnit.device, *audioUnit.settings, CaptureType::CAPTURE_TYPE_AUDIO);
}

bool InputOptions::VideoFormatLeftToDevice() const
{
    return videoUnit.IsComplete()
        && UsesDefaultParameters(*videoUnit.device, *videoUnit.settings, CaptureType::CAPTURE_TYPE_VIDEO);
}

std::string InputOptions::DeviceIdentifier(const std::string& id)
{
    std::string identifier = id;
    std::replace(identifier.begin(), identifier.end(), ':', '_');
    return identifier;
}

void InputOptions::BuildInputDeviceString(std::string& out) const
{
    std::ostringstream device;
    std::ostringstream names;
    if (videoUnit.IsComplete()) {
        names << "video=" << videoUnit.device->GetName() << ", ";
        device << "video=" << DeviceIdentifier(videoUnit.device->GetId());
    }
    if (audioUnit.IsComplete()) {
        if (videoUnit.IsComplete())
            device << ":";
        names << "audio=" << audioUnit.device->GetName() << ", ";
        device << "audio=" << DeviceIdentifier(audioUnit.device->GetId());
    }
    out = device.str();
    VLOG(30) << "Input device string: " << out;
    VLOG(30) << "Devices display names: " << names.str();
}

const AVInputFormat* InputOptions::ConfigureInput(AVDictionary** options) const
{
    VLOG(30) << "Trying to find input format 'dshow'";
    const AVInputFormat* format = Platform::FindCaptureInputFormat("dshow");
    if (format == nullptr) {
        VLOG(30) << "Cannot find input format 'dshow'";
        return nullptr;
    }
    if (audioUnit.IsComplete()) {
        if (!AudioFormatLeftToDevice()) {
            VLOG(30) << "Configure audio parameters: " << audioUnit.settings->GetDisplayName();
            const Proc::SampleInfo info = audioUnit.settings->GetFormat()->GetSampleInfo();
            av_dict_set_int(options, "sample_rate", info.sampleRate, 0);
            av_dict_set_int(options, "channels", info.channels, 0);
            // Without a sample size dshow opens the first capability of that rate and channel
            // count whatever its depth: a line-in listing 8 bits before 16 would be opened at 8
            // while its settings keep 16. The option takes at most 16 bits.
            const Proc::SampleFormats depth = audioUnit.settings->GetFormat()->GetSampleFormat();
            if (depth == Proc::SAMPLE_FMT_U8 || depth == Proc::SAMPLE_FMT_S16)
                av_dict_set_int(options, "sample_size", depth == Proc::SAMPLE_FMT_U8 ? 8 : 16, 0);
        } else {
            VLOG(30) << "Configure audio with default parameters";
        }
        av_dict_set_int(options, "audio_buffer_size", kAudioBufferMs, 0);
    }
    if (videoUnit.IsComplete()) {
        if (!VideoFormatLeftToDevice()) {
            VLOG(30) << "Configure video parameters: " << videoUnit.settings->GetDisplayName();
            const boost::intrusive_ptr<Proc::IFormatCodecVideo> video = videoUnit.settings->GetFormat();
            av_dict_set(options, "video_size",
                (boost::format(kVideoSizeFormat) % video->GetWidth() % video->GetHeight()).str().c_str(), 0);
            const std::optional<std::string> rate = FrameRateOption(video->GetFrameRate());
            if (rate)
                av_dict_set(options, "framerate", rate->c_str(), 0);
            else
                VLOG(30) << "No frame rate text gives the interval back; the size alone selects the capability";
        } else {
            VLOG(30) << "Configure video with default parameters";
        }
        const std::int64_t bufferBytes = RealTimeBufferBytes(*videoUnit.settings->GetFormat());
        if (bufferBytes > kDefaultRealTimeBufferBytes)
            av_dict_set_int(options, "rtbufsize", bufferBytes, 0);
    }
    return format;
}

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
