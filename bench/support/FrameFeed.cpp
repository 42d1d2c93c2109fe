/*
 * Hands out packets over a fixed set of source frames, copying the next source into a packet just
 * before returning it, except in the hot case. At least one source is required, and a returned
 * packet's bytes last only until that packet is rewritten.
 */
#include "support/FrameFeed.h"

#include <algorithm>
#include <cstring>

namespace Quenda {
namespace Bench {

FrameFeed::FrameFeed(std::vector<std::vector<std::uint8_t>> sourceBytes, Frames kind)
    : sources(std::move(sourceBytes)), frames(kind)
{
    if (frames == Frames::Hot)
        sources.resize(1);
    if (frames == Frames::Rotating) {
        for (const std::vector<std::uint8_t>& source : sources)
            packets.emplace_back(source);
        return;
    }
    // One packet, large enough for every frame, rewritten with each in turn.
    std::size_t largest = 0;
    for (const std::vector<std::uint8_t>& source : sources)
        largest = std::max(largest, source.size());
    std::vector<std::uint8_t> first(largest);
    std::memcpy(first.data(), sources.front().data(), sources.front().size());
    packets.emplace_back(first);
    // Shrinks the packet to the first frame's size, so First is valid before any call to Next.
    packets.front().Resize(sources.front().size());
}

const AVPacket& FrameFeed::Next()
{
    RawPacket& packet = packets[frames == Frames::Rotating ? index : 0];
    if (frames != Frames::Hot) {
        packet.Resize(sources[index].size());
        std::memcpy(packet.Get().data, sources[index].data(), sources[index].size());
    }
    // Hot keeps a single source, so the index stays 0.
    index = (index + 1) % sources.size();
    return packet.Get();
}

} // namespace Bench
} // namespace Quenda
