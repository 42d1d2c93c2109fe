#pragma once

#include <cstdint>
#include <vector>

namespace Quenda {
namespace Bench {

// count distinct JPEG frames of the bench's pattern, as a webcam sends them: full-range 4:2:2
// (luma sampled 2x1), at a webcam's quality.
std::vector<std::vector<std::uint8_t>> MakeJpegFrames(int width, int height, int count);

} // namespace Bench
} // namespace Quenda
