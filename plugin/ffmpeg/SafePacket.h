#pragma once

extern "C" {
#include <libavcodec/packet.h>
}

namespace Quenda {
namespace Proc {

// Guards a packet its user keeps: unreferences it when the guard ends, on every way out.
class SafePacket {
public:
    explicit SafePacket(AVPacket* packet) noexcept
        : packet(packet)
    {
    }
    ~SafePacket();

    SafePacket(SafePacket&& other) noexcept;
    SafePacket& operator=(SafePacket&& other) noexcept;
    SafePacket(const SafePacket&) = delete;
    SafePacket& operator=(const SafePacket&) = delete;

    AVPacket* Get() const noexcept { return packet; }

private:
    AVPacket* packet;
};

} // namespace Proc
} // namespace Quenda
