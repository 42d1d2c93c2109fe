#pragma once

#include "Objects/ComObject.h"
#include "Objects/EmulatedDevice.h"

namespace Emulation {

// A filter in front of a device's capture filter: a crossbar, the second crossbar in front of
// that, or a TV tuner. Made by the capture graph builder's FindInterface; it answers the
// interface of its kind, and ISpecifyPropertyPages only when the device gives it pages.
class UpstreamFilterObject final
    : public ComObject<IBaseFilter, IAMCrossbar, IAMTVTuner, ISpecifyPropertyPages, IEmulatedDevice> {
public:
    enum class Kind { Crossbar, SecondCrossbar, TvTuner };

    UpstreamFilterObject(DeviceEntry entry, Kind kind) : entry(std::move(entry)), kind(kind) {}

    HRESULT EnumPins(IEnumPins** enumerator) override;
    HRESULT GetPages(CAUUID* pages) override;
    const DeviceEntry& Entry() const override { return entry; }
    Kind GetKind() const { return kind; }

    // The device's description of the filter of a kind; null when it has none.
    static const UpstreamFilter* Describe(const Device& device, Kind kind);

protected:
    void* FindInterface(REFIID riid) override;

private:
    DeviceEntry entry;
    Kind kind;
};

} // namespace Emulation
