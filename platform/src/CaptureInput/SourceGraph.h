#pragma once

#include "CaptureSource.h"

#include <string>

namespace Emulation {
namespace CaptureSources {

// The filter graph of a camera's pattern at the chosen size and rate in pixelFormat, one output.
// Typed values only; pacing and delivery faults are the capture input's, not the graph's.
std::string BuildVideoGraph(const VideoChoice& video, AVPixelFormat pixelFormat);

} // namespace CaptureSources
} // namespace Emulation
