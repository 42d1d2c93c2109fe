#pragma once

#include "CaptureSource.h"
#include "StreamFeed.h"

#include <cstdint>

namespace Emulation {
namespace CaptureSources {

// A microphone's PCM: a tone or silence in the capability's bits and channels, whatever their
// count (a source graph could not name a layout of more than eight channels).
class PcmFeed : public StreamFeed {
public:
    explicit PcmFeed(const AudioChoice& choice);
    int Describe(AVStream& stream) override;
    int Next(AVPacket& packet) override;

private:
    AudioChoice choice;
    int bytesPerSample;
    std::int64_t samplesMade = 0;
};

} // namespace CaptureSources
} // namespace Emulation
