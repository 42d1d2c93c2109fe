#pragma once

#include "Objects/ComObject.h"
#include "Objects/EmulatedDevice.h"

namespace Emulation {

// The capture filter of one device, bound from its moniker. It answers ISpecifyPropertyPages
// only when the device has filter pages. Pins are made on each EnumPins and keep the filter
// alive; the filter holds none of them.
class CaptureFilter final : public ComObject<IBaseFilter, ISpecifyPropertyPages, IEmulatedDevice> {
public:
    explicit CaptureFilter(DeviceEntry entry) : entry(std::move(entry)) {}

    HRESULT EnumPins(IEnumPins** enumerator) override;
    HRESULT GetPages(CAUUID* pages) override;
    const DeviceEntry& Entry() const override { return entry; }

protected:
    void* FindInterface(REFIID riid) override;

private:
    DeviceEntry entry;
};

} // namespace Emulation
