#pragma once

#include "support/RawFrames.h"

#include <cstdint>
#include <vector>

namespace Quenda {
namespace Bench {

// How the frames reach the path measured.
enum class Frames {
    // Distinct frames in turn, each written into the packet right before it is used, the packet's
    // memory reused from frame to frame: what the peer tools meet (each frame just read into a
    // buffer the allocator hands out again) and what a capture input does that reuses its
    // buffers.
    Fresh,
    // The same, but each frame written into a packet of its own, the packets used in turn: the
    // frame's bytes are in a place last touched several frames ago (memory bound at HD sizes).
    Rotating,
    // One frame over and over, never rewritten: the cheapest case, cache-hot.
    Hot,
};

constexpr int kFreshFrames = 4;

// Packets of the given bytes, handed out in turn. Main thread only.
class FrameFeed {
public:
    FrameFeed(std::vector<std::vector<std::uint8_t>> sources, Frames frames);
    FrameFeed(const FrameFeed&) = delete;
    FrameFeed& operator=(const FrameFeed&) = delete;

    // The next packet; unless Frames::Hot its bytes have just been written.
    const AVPacket& Next();
    const AVPacket& First() const { return packets.front().Get(); }

private:
    std::vector<std::vector<std::uint8_t>> sources;
    std::vector<RawPacket> packets;
    Frames frames;
    std::size_t index = 0;
};

} // namespace Bench
} // namespace Quenda
