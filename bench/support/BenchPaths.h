#pragma once

#include <string>

namespace Quenda {
namespace Bench {

// kestrix-capture of the same build, beside the plug-in it loads.
std::string CaptureToolPath();
// The device profile the recording and MJPEG benchmarks capture from (in the source tree).
std::string RecordingProfilePath();

} // namespace Bench
} // namespace Quenda
