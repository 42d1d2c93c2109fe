#pragma once

#include "CaptureInterfaces/IAudioCaptureSettings.h"
#include "Format/ChannelLayout.h"

#include <cstdint>
#include <string>

namespace Quenda {
namespace Kestrix {
namespace DShow {

// Audio settings that come from this back-end: one channel count of a device.
class IAudioCaptureSettingsDShow : public virtual IAudioCaptureSettings {
public:
    // One row of the channel layout table.
    struct ChannelLayoutDescription {
        std::int32_t channels;
        Proc::ChannelLayout layout;
        std::string name;

        // The row for a channel count; the reference lasts as long as the plug-in. Throws
        // std::logic_error "Unsupported channel count: <count>" when there is no row.
        static const ChannelLayoutDescription& Find(int channels);
    };

    virtual const ChannelLayoutDescription& GetChannelLayoutDescription() = 0;

protected:
    ~IAudioCaptureSettingsDShow() override = default;
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
