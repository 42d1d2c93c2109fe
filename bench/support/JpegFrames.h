#pragma once

#include <cstdint>
#include <vector>

namespace Quenda {
namespace Bench {

// What the frames show. Noise matters to a JPEG decoder: its entropy decoding grows with the
// bits a frame takes, and a dim sensor's noise takes about twice the bits of a clean pattern
// (621 kB against 326 kB a 1080p frame at quality 90).
enum class JpegContent {
    // The bench's moving gradient (RawFrames.h).
    Pattern,
    // The same under fresh uniform noise in every sample of every frame, a third as strong as
    // the noisy camera's (-2..+1 a sample): a well-lit sensor.
    Grain,
    // The same as strong as the noisy camera's (FFmpeg's noise filter at alls=12, allf=t+u: -6..+5
    // a sample): a sensor in dim light.
    Noisy,
};

// count distinct JPEG frames, as a webcam sends them: full-range 4:2:2 (luma sampled 2x1), at a
// webcam's quality.
std::vector<std::vector<std::uint8_t>> MakeJpegFrames(
    int width, int height, int count, JpegContent content = JpegContent::Pattern);

} // namespace Bench
} // namespace Quenda
