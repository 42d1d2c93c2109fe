/*
 * Asks an object through QueryInterface for the private device interface and copies its entry out
 * before the reference is released.
 */
#include "Objects/EmulatedDevice.h"

namespace Emulation {

std::optional<DeviceEntry> DeviceOf(IUnknown* object)
{
    if (!object)
        return std::nullopt;
    IEmulatedDevice* emulated = nullptr;
    if (FAILED(object->QueryInterface(IID_IEmulatedDevice, reinterpret_cast<void**>(&emulated))) || !emulated)
        return std::nullopt;
    DeviceEntry entry = emulated->Entry();
    emulated->Release();
    return entry;
}

} // namespace Emulation
