#include "support/FrameFeed.h"

#include <cstring>

namespace Quenda {
namespace Bench {

FrameFeed::FrameFeed(std::vector<std::vector<std::uint8_t>> sourceBytes, Frames kind)
    : sources(std::move(sourceBytes)), frames(kind)
{
    if (frames == Frames::Hot)
        sources.resize(1);
    for (const std::vector<std::uint8_t>& source : sources)
        packets.emplace_back(source);
}

const AVPacket& FrameFeed::Next()
{
    const AVPacket& packet = packets[index].Get();
    if (frames == Frames::Fresh)
        std::memcpy(packet.data, sources[index].data(), sources[index].size());
    index = (index + 1) % packets.size();
    return packet;
}

} // namespace Bench
} // namespace Quenda
