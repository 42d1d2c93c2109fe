#pragma once

#include "Interfaces/IAudioCaptureSettings.h"
#include "Interfaces/ICaptureDeviceDShow.h"
#include "Interfaces/IVideoCaptureSettingsDShow.h"
#include "SafeTypes/DShowMoniker.h"

#include "Core/RefCountImpl.h"
#include "Format/IFormatCodecAudio.h"
#include "Format/IFormatCodecVideo.h"

#include <boost/intrusive_ptr.hpp>
#include <boost/rational.hpp>

#include <string>
#include <vector>

namespace Quenda {
namespace TestSupport {

// Devices and settings of our own, for cases a driver profile cannot state directly (a display
// name with ':', a default copy, settings of another device). Immutable once filled.
class FakeVideoSettings : public virtual Kestrix::DShow::IVideoCaptureSettingsDShow {
public:
    static boost::intrusive_ptr<FakeVideoSettings> Create(
        std::uint32_t width, std::uint32_t height, boost::rational<long long> rate, bool isDefault = false);
    QUENDA_IMPLEMENT_REFCOUNT(refCount)

    std::string GetDisplayName() override;
    std::uint32_t GetType() override;
    bool IsDefault() const override { return isDefault; }
    boost::intrusive_ptr<Proc::IFormatCodecVideo> GetFormat() override { return format; }
    // Offers a single rate, the one now in the format, so after SetFrameRate the list holds just
    // the new one.
    std::vector<boost::rational<long long>> GetFrameRates() override { return {format->GetFrameRate()}; }
    // Writes into the object GetFormat hands out, so a caller that already holds that pointer sees
    // the new rate too.
    void SetFrameRate(const boost::rational<long long>& rate) override { format->SetFrameRate(rate); }

private:
    // Private, so that outside code has to go through Create, which fills the format that the
    // getters dereference unchecked.
    FakeVideoSettings() = default;
    RefCountImpl refCount;
    boost::intrusive_ptr<Proc::IFormatCodecVideo> format;
    bool isDefault = false;
};

class FakeAudioSettings : public virtual Kestrix::DShow::IAudioCaptureSettingsDShow {
public:
    static boost::intrusive_ptr<FakeAudioSettings> Create(
        int channels, int sampleRate, int bitsPerSample, bool isDefault = false);
    QUENDA_IMPLEMENT_REFCOUNT(refCount)

    std::string GetDisplayName() override;
    std::uint32_t GetType() override;
    bool IsDefault() const override { return isDefault; }
    boost::intrusive_ptr<Proc::IFormatCodecAudio> GetFormat() override { return format; }
    const ChannelLayoutDescription& GetChannelLayoutDescription() override;

private:
    FakeAudioSettings() = default;
    RefCountImpl refCount;
    boost::intrusive_ptr<Proc::IFormatCodecAudio> format;
    // Kept beside the format because the name and the layout description are looked up by this
    // count.
    int channels = 0;
    bool isDefault = false;
};

class FakeDevice : public virtual Kestrix::DShow::ICaptureDeviceDShow {
public:
    static boost::intrusive_ptr<FakeDevice> Create(std::uint32_t type, const std::string& name, const std::string& id,
        std::vector<boost::intrusive_ptr<Kestrix::ICaptureSettings>> settings);
    QUENDA_IMPLEMENT_REFCOUNT(refCount)

    std::string GetName() override { return name; }
    std::string GetId() override { return id; }
    std::uint32_t GetType() override { return type; }
    // The settings of the kinds in mask, in order (the default bit is not served here).
    std::vector<boost::intrusive_ptr<Kestrix::ICaptureSettings>> GetSettings(std::uint32_t mask) override;
    std::string GetImplName() override;
    // The moniker stays default-constructed, since Create takes none; the reference is valid only
    // while the device lives.
    const Kestrix::DShow::Moniker& GetMoniker() const override { return moniker; }

private:
    FakeDevice() = default;
    RefCountImpl refCount;
    // Reported as given to Create and not compared with the kinds of the settings.
    std::uint32_t type = 0;
    std::string name;
    std::string id;
    std::vector<boost::intrusive_ptr<Kestrix::ICaptureSettings>> settings;
    Kestrix::DShow::Moniker moniker;
};

} // namespace TestSupport
} // namespace Quenda
