/*
 * Builds capture settings and devices from plain values. Each Create makes an empty object through
 * the private constructor, takes ownership in an intrusive_ptr at once, then fills the fields. The
 * settings keep their values in a format object, and a device holds a list of such settings, which
 * it filters by the kind each one reports.
 */
#include "FakeCapture.h"

#include "CaptureInterfaces/CaptureType.h"
#include "Format/ImplNames.h"

#include <boost/format.hpp>

namespace Quenda {
namespace TestSupport {

using Kestrix::CaptureType;

boost::intrusive_ptr<FakeVideoSettings> FakeVideoSettings::Create(
    std::uint32_t width, std::uint32_t height, boost::rational<long long> rate, bool isDefault)
{
    boost::intrusive_ptr<FakeVideoSettings> settings(new FakeVideoSettings());
    settings->format = Proc::IFormatCodecVideo::Create();
    settings->format->SetCodecId(AV_CODEC_ID_RAWVIDEO);
    // The pixel aspect of 1:1 means square pixels, so the picture's shape follows from width and
    // height alone.
    settings->format->InitByPixelAspect(width, height, 1, 1);
    settings->format->SetFrameRate(rate);
    settings->isDefault = isDefault;
    return settings;
}

std::string FakeVideoSettings::GetDisplayName()
{
    // Built from the format on each call: a width of 320 and a height of 240 give "320x240".
    return (boost::format("%1%x%2%") % format->GetWidth() % format->GetHeight()).str();
}

std::uint32_t FakeVideoSettings::GetType()
{
    return CaptureType::CAPTURE_TYPE_VIDEO;
}

boost::intrusive_ptr<FakeAudioSettings> FakeAudioSettings::Create(
    int channels, int sampleRate, int bitsPerSample, bool isDefault)
{
    boost::intrusive_ptr<FakeAudioSettings> settings(new FakeAudioSettings());
    settings->channels = channels;
    settings->format = Proc::IFormatCodecAudio::Create();
    settings->format->SetCodecId(bitsPerSample == 16 ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_PCM_S32LE);
    settings->format->SetSampleRate(sampleRate);
    // The same lookup by channel count serves the display name and the description, so the three
    // agree.
    settings->format->SetChannelLayout(ChannelLayoutDescription::Find(channels).layout);
    settings->format->SetSampleFormat(
        bitsPerSample == 8 ? Proc::SAMPLE_FMT_U8 : bitsPerSample == 16 ? Proc::SAMPLE_FMT_S16 : Proc::SAMPLE_FMT_S32);
    settings->isDefault = isDefault;
    return settings;
}

std::string FakeAudioSettings::GetDisplayName()
{
    return ChannelLayoutDescription::Find(channels).name;
}

std::uint32_t FakeAudioSettings::GetType()
{
    return CaptureType::CAPTURE_TYPE_AUDIO;
}

const FakeAudioSettings::ChannelLayoutDescription& FakeAudioSettings::GetChannelLayoutDescription()
{
    return ChannelLayoutDescription::Find(channels);
}

boost::intrusive_ptr<FakeDevice> FakeDevice::Create(std::uint32_t type, const std::string& name, const std::string& id,
    std::vector<boost::intrusive_ptr<Kestrix::ICaptureSettings>> settings)
{
    boost::intrusive_ptr<FakeDevice> device(new FakeDevice());
    device->type = type;
    device->name = name;
    device->id = id;
    device->settings = std::move(settings);
    return device;
}

std::vector<boost::intrusive_ptr<Kestrix::ICaptureSettings>> FakeDevice::GetSettings(std::uint32_t mask)
{
    std::vector<boost::intrusive_ptr<Kestrix::ICaptureSettings>> found;
    // One shared bit is enough: a mask of audio and video together returns both kinds, a mask of 0
    // nothing. The device's own type plays no part.
    for (const auto& entry : settings)
        if ((entry->GetType() & mask) != 0)
            found.push_back(entry);
    return found;
}

std::string FakeDevice::GetImplName()
{
    return Proc::ImplNames::DIRECTSHOW;
}

} // namespace TestSupport
} // namespace Quenda
