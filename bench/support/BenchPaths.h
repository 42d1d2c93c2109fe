#pragma once

#include <string>

namespace Quenda {
namespace Bench {

// kestrix-capture of the same build, beside the plug-in it loads.
std::string CaptureToolPath();
// The device profile the recording and MJPEG benchmarks capture from (in the source tree).
std::string RecordingProfilePath();
// A mkstemp/mkdtemp pattern for a scratch file or folder named after prefix, in TMPDIR (or /tmp
// when it is not set), so that a run's files go where the machine keeps its temporary files.
std::string ScratchPattern(const std::string& prefix);

} // namespace Bench
} // namespace Quenda
