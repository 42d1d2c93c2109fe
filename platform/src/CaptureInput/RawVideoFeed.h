#pragma once

#include "LavfiSource.h"
#include "StreamFeed.h"

namespace Emulation {
namespace CaptureSources {

// A raw capability's frames as rawvideo packets in its pixel format.
class RawVideoFeed : public StreamFeed {
public:
    // Null (error set) when the source cannot be built.
    static std::unique_ptr<RawVideoFeed> Open(const VideoChoice& choice, int& error);
    int Describe(AVStream& stream) override;
    int Next(AVPacket& packet) override;

private:
    RawVideoFeed(const VideoChoice& choice, InputContext source);

    VideoChoice choice;
    InputContext source;
};

} // namespace CaptureSources
} // namespace Emulation
