#pragma once

#include <cstdint>

namespace Kestrix {
namespace Capture {

class OutputFile;

// Keeps the Segment Info's Duration of a Matroska file being written true to what was flushed.
// FFmpeg's muxer leaves room for the Duration and fills it only in the trailer, so a recording
// killed on the way has none, and players then guess one from the file size and the audio's
// bit rate (13 s claimed for 3 s written was seen). Writing the duration of the flushed part
// into that room, with the Info's CRC mended, means a killed file claims only what it holds.
// The trailer later writes the final value over it. The writer's thread only.
class MatroskaDuration {
public:
    // Finds the room in the header already written; without it (not Matroska, not seekable,
    // an unexpected layout) Update does nothing.
    explicit MatroskaDuration(OutputFile& output);
    // durationMs in the Segment's default timecode scale (milliseconds).
    void Update(double durationMs);

private:
    OutputFile& output;
    std::int64_t infoOffset = -1;
    std::int64_t infoSize = 0;
    std::int64_t crcOffset = -1;
    std::int64_t durationOffset = -1;
};

} // namespace Capture
} // namespace Kestrix
