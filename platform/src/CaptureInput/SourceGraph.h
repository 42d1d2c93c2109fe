#pragma once

#include "CaptureSource.h"

#include <string>

namespace Emulation {
namespace CaptureSources {

// The lavfi graph for the chosen formats, video output first as the real input orders its
// streams. At least one of the two is given.
std::string BuildSourceGraph(const VideoChoice* video, const AudioChoice* audio);

} // namespace CaptureSources
} // namespace Emulation
