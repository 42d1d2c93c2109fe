#pragma once

#include "CaptureSource.h"
#include "FilterSource.h"
#include "StreamFeed.h"

namespace Emulation {
namespace CaptureSources {

// A raw capability's frames as rawvideo packets in its pixel format, tightly packed as a
// driver's sample buffers are.
class RawVideoFeed : public StreamFeed {
public:
    // Null (error set) when the source cannot be built.
    static std::unique_ptr<RawVideoFeed> Open(const VideoChoice& choice, int& error);
    ~RawVideoFeed() override;
    int Describe(AVStream& stream) override;
    int Next(AVPacket& packet) override;

private:
    RawVideoFeed(const VideoChoice& choice, std::unique_ptr<FilterSource> source);

    VideoChoice choice;
    std::unique_ptr<FilterSource> source;
    AVFrame* frame;
};

} // namespace CaptureSources
} // namespace Emulation
