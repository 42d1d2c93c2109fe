#pragma once

#include "Core/RefCountImpl.h"
#include "Format/SampleFormats.h"
#include "Interfaces/IAudioCaptureSettings.h"

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace Quenda {
namespace Kestrix {
namespace DShow {

class Pin;

// Channel count -> sample rate (Hz) -> bits per sample kept for that rate.
typedef std::map<int, std::map<int, int>> AudioFormatMap;

// 8 bits are unsigned 8-bit samples, 16 bits signed 16-bit ones; every other depth leaves the
// sample format open (-1), whatever the wave format tag says.
Proc::SampleFormats SampleFormatFromBits(int bits);

// One channel count of an audio device, preset to the highest rate offered with it.
// Built on the thread that builds the device; read-only afterwards, from any thread.
class AudioCaptureSettings : public virtual IAudioCaptureSettingsDShow {
public:
    // Adds the capabilities of an audio capture pin to map; failures are logged.
    static void EnumerateCapabilities(Pin pin, AudioFormatMap& map);
    // Throws std::logic_error for a channel count without a channel layout.
    static boost::intrusive_ptr<IAudioCaptureSettingsDShow> Create(const AudioFormatMap::value_type& entry);
    // A new object built from the same entry, marked default.
    boost::intrusive_ptr<IAudioCaptureSettingsDShow> CloneAsDefault() const;

    QUENDA_IMPLEMENT_REFCOUNT(refCount)

    std::string GetDisplayName() override;
    std::uint32_t GetType() override;
    bool IsDefault() const override;
    // The object itself, shared: changing it changes what these settings offer.
    boost::intrusive_ptr<Proc::IFormatCodecAudio> GetFormat() override;
    const ChannelLayoutDescription& GetChannelLayoutDescription() override;

    // The depth the device listed for a rate of this channel count; 0 for a rate not offered.
    int GetBitsPerSample(int rate) const;

private:
    AudioCaptureSettings(const AudioFormatMap::value_type& entry, bool isDefault);
    ~AudioCaptureSettings() override;

    RefCountImpl refCount;
    boost::intrusive_ptr<Proc::IFormatCodecAudio> format;
    ChannelLayoutDescription description;
    std::pair<int, std::map<int, int>> entry;
    bool isDefault;
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
