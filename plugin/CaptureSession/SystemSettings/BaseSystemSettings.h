#pragma once

#include "CaptureInterfaces/IDeviceSystemSettings.h"
#include "Platform/DShow.h"
#include "SafeTypes/ComPtr.h"

#include <cstdint>
#include <string>

namespace Quenda {
namespace Kestrix {
namespace DShow {

// One driver settings dialog: the property pages of one DirectShow object behind a device.
// Immutable after construction: getters from any thread, Show on the GUI thread.
class BaseSystemSettings : public virtual IDeviceSystemSettings, public virtual IRefCountable {
public:
    const std::string& GetDisplayName() override { return displayName; }
    const std::string& GetDeviceId() override { return deviceId; }
    std::uint32_t GetType() override { return captureType; }
    // Opens the modal property sheet and returns when the user closes it.
    void Show() override;

    // Whether the object found pages to show; the provider keeps only valid objects.
    bool IsValid() const { return pages.cElems > 0 && objects != nullptr; }

    // It owns the driver's page array and `objects` points into itself: a copy would free the
    // array twice and point into the original.
    BaseSystemSettings(const BaseSystemSettings&) = delete;
    BaseSystemSettings& operator=(const BaseSystemSettings&) = delete;
    BaseSystemSettings(BaseSystemSettings&&) = delete;
    BaseSystemSettings& operator=(BaseSystemSettings&&) = delete;

protected:
    BaseSystemSettings(std::uint32_t captureType, const std::string& displayName, const std::string& deviceId);
    ~BaseSystemSettings() override;

    // Asks the found object for its property pages and keeps its IUnknown when it has some.
    void TakePages(IUnknown* found);

private:
    std::uint32_t captureType;
    std::string displayName;
    std::string deviceId;
    // The page array is the driver's allocation (GetPages), freed with CoTaskMemFree.
    CAUUID pages{};
    ComPtr<IUnknown> object;
    // The one-element object array the property frame takes; set once object is stored.
    IUnknown* objectArray[1] = {nullptr};
    IUnknown** objects = nullptr;
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
