#pragma once

#include "Objects/ComObject.h"
#include "Objects/EmulatedDevice.h"

namespace Emulation {

// The moniker of one device: its names come from the description it was made with; its filter
// binds only while the device is still in the machine.
class DeviceMoniker final : public ComObject<IMoniker, IEmulatedDevice> {
public:
    explicit DeviceMoniker(DeviceEntry entry) : entry(std::move(entry)) {}

    HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID riid, void** object) override;
    HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID riid, void** object) override;
    HRESULT GetDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR* displayName) override;
    const DeviceEntry& Entry() const override { return entry; }

protected:
    void* FindInterface(REFIID riid) override;

private:
    DeviceEntry entry;
};

} // namespace Emulation
