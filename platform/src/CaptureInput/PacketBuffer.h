#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace Emulation {
namespace CaptureSources {

// The dshow input's real-time buffer (dshow.c: callback, shall_we_drop, dshow_read_packet): one
// list of packets in the order the devices handed them over, each stream's bytes counted
// against the context's max_picture_buffer (the rtbufsize option, 3041280 bytes by default).
// A packet arriving while its stream's bytes stand at a dropscore (62, 75, 87, 100 % in turn,
// the turn shared by all streams) or more of it is dropped with dshow's own log line; so a
// stream that is not read keeps its oldest packets and loses the newest, and a full stream
// takes nothing from another's room.
// Threads: Offer and End on the device threads, Take on the reading thread; any may run at once.
class PacketBuffer {
public:
    PacketBuffer(AVFormatContext& context, std::size_t streams);
    ~PacketBuffer();

    // Takes the packet's reference unless the drop rule drops it (then the packet is unreferenced).
    void Offer(AVPacket& packet, const std::string& deviceName, bool video);
    // A stream's delivery ended with error (AVERROR_EOF at its end). Once the packets before it
    // are taken, Take answers with it: an end when every stream has ended, a failure at once.
    void End(int error);
    // The oldest packet (0), the end's error once nothing is left, or 1 when none came within wait.
    int Take(AVPacket& packet, std::chrono::milliseconds wait);

private:
    AVFormatContext& context;
    const int maxBytes;
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<AVPacket*> packets;
    std::vector<std::int64_t> streamBytes;
    unsigned int offers = 0;
    std::size_t ended = 0;
    int failure = 0;
};

} // namespace CaptureSources
} // namespace Emulation
