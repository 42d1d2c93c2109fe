/*
 * Supplies what is needed to drive a session's stream processors without a device: a converter and
 * hand-built stream settings. Each Create fills a format object and returns an owning pointer to
 * the settings. The video getters read that format back, so a rate set later shows in both
 * GetFormat and GetFrameRates. The audio settings also keep the channel count, the key for their
 * layout, name and description.
 */
#include "support/BenchCapture.h"

#include "CaptureInterfaces/CaptureType.h"
#include "Format/IFormatCodecAudio.h"
#include "Format/IFormatCodecVideo.h"
#include "Format/ImplNames.h"
#include "Processing/IProcessorFactory.h"
#include "Processing/ProcessorFactory.h"
#include "Processing/SettingsColorspaceConverter.h"

#include <boost/format.hpp>

namespace Quenda {
namespace Bench {

using Kestrix::CaptureType;

boost::intrusive_ptr<Proc::IVideoProcessor> MakeConverter()
{
    const boost::intrusive_ptr<Proc::IProcessorFactory> factory = Proc::ProcessorFactory::Create();
    const boost::intrusive_ptr<Proc::IProcessor> processor =
        factory->CreateProcessor(Proc::SettingsColorspaceConverter::CLASS_ID, Proc::ImplNames::DEFAULT, nullptr);
    // The cast gives null if the factory's processor is not a video processor; otherwise the
    // result takes its own reference before the local pointer drops its one.
    return boost::intrusive_ptr<Proc::IVideoProcessor>(dynamic_cast<Proc::IVideoProcessor*>(processor.get()));
}

boost::intrusive_ptr<BenchVideoSettings> BenchVideoSettings::Create(int width, int height, int framesPerSecond)
{
    boost::intrusive_ptr<BenchVideoSettings> settings(new BenchVideoSettings());
    settings->format = Proc::IFormatCodecVideo::Create();
    settings->format->SetCodecId(AV_CODEC_ID_RAWVIDEO);
    // The 1:1 pixel aspect means square pixels, so 1920x1080 is shown as 16:9.
    settings->format->InitByPixelAspect(std::uint32_t(width), std::uint32_t(height), 1, 1);
    settings->format->SetFrameRate(boost::rational<long long>(framesPerSecond));
    return settings;
}

std::string BenchVideoSettings::GetDisplayName()
{
    return (boost::format("%1%x%2%") % format->GetWidth() % format->GetHeight()).str();
}

std::uint32_t BenchVideoSettings::GetType()
{
    return CaptureType::CAPTURE_TYPE_VIDEO;
}

std::vector<boost::rational<long long>> BenchVideoSettings::GetFrameRates()
{
    return {format->GetFrameRate()};
}

void BenchVideoSettings::SetFrameRate(const boost::rational<long long>& rate)
{
    format->SetFrameRate(rate);
}

boost::intrusive_ptr<BenchAudioSettings> BenchAudioSettings::Create(int channels, int sampleRate)
{
    boost::intrusive_ptr<BenchAudioSettings> settings(new BenchAudioSettings());
    settings->channels = channels;
    settings->format = Proc::IFormatCodecAudio::Create();
    settings->format->SetCodecId(AV_CODEC_ID_PCM_S16LE);
    settings->format->SetSampleRate(sampleRate);
    // The same lookup later gives the display name and description, so all three agree for one
    // channel count.
    settings->format->SetChannelLayout(ChannelLayoutDescription::Find(channels).layout);
    // Has to match the codec above: signed 16-bit samples.
    settings->format->SetSampleFormat(Proc::SAMPLE_FMT_S16);
    return settings;
}

std::string BenchAudioSettings::GetDisplayName()
{
    return ChannelLayoutDescription::Find(channels).name;
}

std::uint32_t BenchAudioSettings::GetType()
{
    return CaptureType::CAPTURE_TYPE_AUDIO;
}

const BenchAudioSettings::ChannelLayoutDescription& BenchAudioSettings::GetChannelLayoutDescription()
{
    return ChannelLayoutDescription::Find(channels);
}

} // namespace Bench
} // namespace Quenda
