#pragma once

#include "Emulation/Machine.h"

#include <optional>

namespace Emulation {

// Private interface of the emulated objects that stand for a device (its moniker, its capture
// filter and the filters in front of it): the graph emulation asks a filter it is given which
// device it belongs to. Not an SDK interface; the plug-in never sees it.
struct IEmulatedDevice : IUnknown {
    virtual const DeviceEntry& Entry() const = 0;
};

inline constexpr IID IID_IEmulatedDevice = {0x6B657374, 0x7269, 0x7864, {0x65, 0x6D, 0x75, 0x6C, 0x64, 0x65, 0x76, 0x31}};

// The device behind an emulated object; nullopt for anything else (null included).
std::optional<DeviceEntry> DeviceOf(IUnknown* object);

} // namespace Emulation
