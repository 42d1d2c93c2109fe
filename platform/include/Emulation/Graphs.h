#pragma once

// What the emulated filter graphs hold, so that tests can see which capture filters code under
// test put into a graph. Linux only.

#include "Platform/emul/PlatformApi.h"

#include <string>

namespace Emulation {

// How many live filter graphs hold the capture filter of the device with that display name.
KESTRIX_PLATFORM_API int GraphsHolding(const std::string& displayName);

} // namespace Emulation
