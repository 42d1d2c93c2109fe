/*
 * Turns a device moniker into a capture device with a fixed list of settings. The constructor
 * binds the filter, gathers the formats of its capture pins into one audio and one video map, then
 * builds a settings object from each entry. The getters afterwards only read what was stored, and
 * GetSettings filters that list by type into a new vector.
 */
#include "CaptureDevices/CaptureDevice.h"

#include "CaptureInterfaces/CaptureType.h"
#include "CaptureSettings/AudioCaptureSettings.h"
#include "CaptureSettings/VideoCaptureSettings.h"
#include "Format/ImplNames.h"
#include "Platform/DShow.h"

#include <glog/logging.h>

#include <exception>

namespace Quenda {
namespace Kestrix {
namespace DShow {

namespace {

// Every capture pin adds into the same two maps, so a device offers the union of its pins.
void CollectFormats(IBaseFilter* filter, AudioFormatMap& audio, VideoFormatMap& video)
{
    VLOG(30) << "Enumerating pins...";
    ComPtr<IEnumPins> pins;
    // If the pins can't be enumerated the maps stay as they were, and the device ends up with no
    // settings from this filter rather than failing.
    if (SUCCEEDED(filter->EnumPins(pins.Put())) && pins) {
        ComPtr<IPin> raw;
        while (pins->Next(1, raw.Put(), nullptr) == S_OK && raw) {
            const Pin pin(raw);
            VLOG(30) << "Pin \"" << pin.GetId() << " - " << pin.GetName() << "\" found";
            if (!pin.IsCaptureOutput()) {
                VLOG(30) << "Skipped";
                continue;
            }
            // A pin offering both kinds is taken for audio: tested first on purpose.
            if (pin.HasMajorType(MEDIATYPE_Audio))
                AudioCaptureSettings::EnumerateCapabilities(pin, audio);
            else if (pin.HasMajorType(MEDIATYPE_Video))
                VideoCaptureSettings::EnumerateCapabilities(pin, video);
            else
                VLOG(30) << "Pin skipped";
        }
    }
    VLOG(30) << "Enumerating pins done";
}

} // namespace

boost::intrusive_ptr<ICaptureDeviceDShow> CaptureDevice::Create(const Moniker& moniker)
{
    return boost::intrusive_ptr<ICaptureDeviceDShow>(new CaptureDevice(moniker));
}

CaptureDevice::CaptureDevice(const Moniker& moniker)
    : moniker(moniker), name(moniker.GetFriendlyName()), id(moniker.GetDisplayName()), type(0)
{
    AudioFormatMap audio;
    VideoFormatMap video;
    {
        // The filter is held only for this block, so the device's own reference is gone before any
        // settings are created.
        const ComPtr<IBaseFilter> filter = this->moniker.GetFilter();
        if (filter)
            CollectFormats(filter.Get(), audio, video);
    }

    // The map is walked backwards so that its greatest key comes first. This order matters later:
    // GetSettings takes its default from the front of the list.
    for (auto entry = audio.rbegin(); entry != audio.rend(); ++entry) {
        try {
            settings.push_back(AudioCaptureSettings::Create(*entry));
            // Set only after the settings were created and stored, so type never claims a kind for
            // which every entry threw. One failing format is logged and the rest are still added.
            type |= CaptureType::CAPTURE_TYPE_AUDIO;
        } catch (const std::exception& error) {
            VLOG(20) << "can't add audio settings: " << error.what();
        }
    }
    for (auto entry = video.rbegin(); entry != video.rend(); ++entry) {
        try {
            settings.push_back(VideoCaptureSettings::Create(*entry));
            type |= CaptureType::CAPTURE_TYPE_VIDEO;
        } catch (const std::exception& error) {
            VLOG(20) << "can't add video settings: " << error.what();
        }
    }
}

CaptureDevice::~CaptureDevice() = default;

std::string CaptureDevice::GetName()
{
    return name;
}

std::string CaptureDevice::GetId()
{
    return id;
}

std::uint32_t CaptureDevice::GetType()
{
    return type;
}

std::vector<boost::intrusive_ptr<ICaptureSettings>> CaptureDevice::GetSettings(std::uint32_t mask)
{
    std::vector<boost::intrusive_ptr<ICaptureSettings>> result;
    for (const boost::intrusive_ptr<ICaptureSettings>& item : settings) {
        if ((item->GetType() & mask) != 0)
            result.push_back(item);
    }
    // The default bit adds a copy only when something matched, which also keeps front() off an
    // empty vector.
    if (result.empty() || (mask & CaptureType::CAPTURE_TYPE_DEFAULT) == 0)
        return result;

    // Audio was stored before video, so a mask of audio, video and default on a device with both
    // gives one default, cloned from the first audio entry. With 3 matches the result holds 4
    // items. The raw pointer stays valid through the insert because settings also holds a
    // reference.
    ICaptureSettings* first = result.front().get();
    if (const auto* audio = dynamic_cast<const AudioCaptureSettings*>(first))
        result.insert(result.begin(), audio->CloneAsDefault());
    else if (const auto* video = dynamic_cast<const VideoCaptureSettings*>(first))
        result.insert(result.begin(), video->CloneAsDefault());
    return result;
}

std::string CaptureDevice::GetImplName()
{
    return Proc::ImplNames::DIRECTSHOW;
}

const Moniker& CaptureDevice::GetMoniker() const
{
    return moniker;
}

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
