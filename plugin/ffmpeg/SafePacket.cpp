/*
 * Drops a packet's data reference at the end of a scope, without freeing the packet structure
 * itself.
 */
#include "ffmpeg/SafePacket.h"

#include <utility>

namespace Quenda {
namespace Proc {

SafePacket::~SafePacket()
{
    if (packet != nullptr)
        av_packet_unref(packet);
}

SafePacket::SafePacket(SafePacket&& other) noexcept
    : packet(std::exchange(other.packet, nullptr))
{
}

SafePacket& SafePacket::operator=(SafePacket&& other) noexcept
{
    if (this != &other) {
        // The packet guarded so far is unreferenced before the other one replaces it.
        if (packet != nullptr)
            av_packet_unref(packet);
        packet = std::exchange(other.packet, nullptr);
    }
    return *this;
}

} // namespace Proc
} // namespace Quenda
