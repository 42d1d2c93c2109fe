#pragma once

#include "CaptureSource.h"

#include <optional>
#include <string>

namespace Emulation {
namespace CaptureSources {

// The registry's device of that kind whose unique name (its moniker display name with every ':'
// as '_', the form the dshow input accepts) is uniqueName.
std::optional<VideoSource> FindVideoSource(const std::string& uniqueName);
std::optional<AudioSource> FindAudioSource(const std::string& uniqueName);

// Whether the device an opening serves is still in the machine (any thread).
bool IsPresent(const DevicePresence& presence);

} // namespace CaptureSources
} // namespace Emulation
