#pragma once

#include "Emulation/Device.h"

namespace Emulation {

class JsonNode;

// One entry of "devices" (or an event's "add"), checked whole.
Device ReadDevice(const JsonNode& node);

} // namespace Emulation
