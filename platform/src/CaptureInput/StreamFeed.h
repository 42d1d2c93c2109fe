#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

namespace Emulation {
namespace CaptureSources {

// One stream of the emulated capture input: where its packets come from, as fast as they can
// be made. Pacing them to the device's clock is the caller's. Describe is called on the thread
// that opens the input, Next on the device's own thread (PacedInput) only.
class StreamFeed {
public:
    virtual ~StreamFeed() = default;
    // Fills the stream's codec parameters and time base as the capture input announces them.
    virtual int Describe(AVStream& stream) = 0;
    // The next packet, stamped in the stream's time base from 0; an FFmpeg error at the end.
    virtual int Next(AVPacket& packet) = 0;
};

} // namespace CaptureSources
} // namespace Emulation
