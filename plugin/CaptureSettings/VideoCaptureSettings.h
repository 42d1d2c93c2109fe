#pragma once

#include "CaptureUtils/VideoCaptureSettingsFilter.h"
#include "Core/RefCountImpl.h"
#include "Interfaces/IVideoCaptureSettingsDShow.h"

#include <boost/intrusive_ptr.hpp>
#include <boost/rational.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Quenda {
namespace Kestrix {
namespace DShow {

class Pin;

// (width, height) -> the frame rates offered at that size, frames per second.
typedef VideoCaptureSettingsFilter::SizeRateMap VideoFormatMap;

// One frame size of a video device with its frame rates; the pixel format is left to the device.
// Built on the thread that builds the device. SetFrameRate (the host's) changes the shared format
// object without a lock: the host must not call it while a session reads the format.
class VideoCaptureSettings : public virtual IVideoCaptureSettingsDShow {
public:
    typedef boost::rational<long long> Rate;

    // Adds the capabilities of a video capture pin to map through the host's filter; failures
    // are logged.
    static void EnumerateCapabilities(Pin pin, VideoFormatMap& map);
    // Throws std::logic_error for an entry without a rate.
    static boost::intrusive_ptr<IVideoCaptureSettingsDShow> Create(const VideoFormatMap::value_type& entry);
    // A new object from the same entry, at the highest rate, marked default.
    boost::intrusive_ptr<IVideoCaptureSettingsDShow> CloneAsDefault() const;

    QUENDA_IMPLEMENT_REFCOUNT(refCount)

    std::string GetDisplayName() override;
    std::uint32_t GetType() override;
    bool IsDefault() const override;
    boost::intrusive_ptr<Proc::IFormatCodecVideo> GetFormat() override;
    // Ascending.
    std::vector<Rate> GetFrameRates() override;
    // A rate that is not offered leaves the format's rate as it was.
    void SetFrameRate(const Rate& rate) override;

private:
    VideoCaptureSettings(const VideoFormatMap::value_type& entry, bool isDefault);
    ~VideoCaptureSettings() override;

    RefCountImpl refCount;
    boost::intrusive_ptr<Proc::IFormatCodecVideo> format;
    std::set<Rate> rates;
    std::pair<std::pair<unsigned, unsigned>, std::set<Rate>> entry;
    bool isDefault;
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
