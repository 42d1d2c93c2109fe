#pragma once

#include "Core/IRefCountable.h"

#include <cstdint>
#include <string>

namespace Quenda {
namespace Kestrix {

// A driver's own settings dialog. Show on the GUI thread; getters from any thread.
class QUENDA_HOST_API IDeviceSystemSettings : public virtual IRefCountable {
public:
    struct SettingsType {
        enum Value {
            SETTINGS_TYPE_FILTER = 0,
            SETTINGS_TYPE_PIN = 1,
            SETTINGS_TYPE_CROSSBAR = 2,
            SETTINGS_TYPE_SECOND_CROSSBAR = 3,
            SETTINGS_TYPE_TV_TUNER = 4,
        };
    };

    // A lasting name of a kind ("filter", "crossbar", "second crossbar", "tv-tuner").
    static const std::string& GetTypeName(SettingsType::Value type);

    virtual const std::string& GetDisplayName() = 0;
    virtual const std::string& GetDeviceId() = 0;
    virtual SettingsType::Value GetSettingsType() = 0;
    virtual std::uint32_t GetType() = 0;
    virtual void Show() = 0;

protected:
    IDeviceSystemSettings();
    ~IDeviceSystemSettings() override;
};

} // namespace Kestrix
} // namespace Quenda
