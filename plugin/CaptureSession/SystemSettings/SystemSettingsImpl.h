#pragma once

#include "CaptureSession/SystemSettings/BaseSystemSettings.h"
#include "Core/RefCountImpl.h"

namespace Quenda {
namespace Kestrix {
namespace DShow {

// The settings of one kind: Finder locates the DirectShow interface whose pages are shown.
// Never throws for a missing interface; the result may be invalid (see IsValid).
template <class Interface, class Finder, IDeviceSystemSettings::SettingsType::Value TypeValue>
class SystemSettingsImpl : public BaseSystemSettings {
public:
    SystemSettingsImpl(std::uint32_t captureType, const std::string& friendlyName, const std::string& deviceId,
        ICaptureGraphBuilder2* builder, IBaseFilter* filter)
        : BaseSystemSettings(captureType, friendlyName + " " + IDeviceSystemSettings::GetTypeName(TypeValue), deviceId)
    {
        if (filter == nullptr)
            return;
        const ComPtr<Interface> found = Finder::Find(builder, filter);
        if (found)
            TakePages(found.Get());
    }

    QUENDA_IMPLEMENT_REFCOUNT(refCount)

    SettingsType::Value GetSettingsType() override { return TypeValue; }

private:
    ~SystemSettingsImpl() override = default;

    RefCountImpl refCount;
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
