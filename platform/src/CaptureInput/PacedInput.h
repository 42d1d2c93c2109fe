#pragma once

#include "CaptureRequest.h"
#include "PacketBuffer.h"
#include "StreamFeed.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Emulation {
namespace CaptureSources {

// The opened emulated capture input. As a device's pins deliver to FFmpeg's dshow input, each
// stream's packets are made on a thread of the device's own, at its rate on its own clock, and
// handed to the input's real-time buffer (PacketBuffer), bounded and dropping as dshow's is; a
// read takes the oldest packet there, so a stream made late or slowly holds back nothing of
// another's and a reader that stopped reading finds at most a buffer's worth of old packets.
// A late device is late by its timestamps and by the time its first packet comes; an end of
// delivery ends reading with an error once the packets before it are read; a device gone from
// the machine ends reading with EIO at once, as an unplug does; a device whose read gate is
// blocked holds the read at its start until the gate is released.
// Open and Read on the thread that reads the input; the device threads are the input's own and
// end with it.
class PacedInput {
public:
    // Adds the request's streams to context, video first as the real input orders them, and
    // starts their devices.
    static int Open(AVFormatContext& context, const CaptureRequest& request, std::unique_ptr<PacedInput>& opened);
    ~PacedInput();

    // nonBlocking (AVFMT_FLAG_NONBLOCK): EAGAIN instead of waiting when nothing is buffered.
    int Read(AVPacket& packet, bool nonBlocking);

private:
    using Clock = std::chrono::steady_clock;
    struct Stream {
        std::unique_ptr<StreamFeed> feed;
        int index = 0;
        bool video = false;
        std::string deviceName;
        AVRational timeBase{1, 1};
        std::int64_t lateMs = 0;
        DevicePresence device;
        std::shared_ptr<ReadGate> gate;
        // An audio pin hands on a buffer once its last sample is in: its packet is due a
        // packet's duration after the instant it is stamped with.
        bool dueWhenFull = false;
    };

    PacedInput(AVFormatContext& context, std::size_t streamCount);
    void Deliver(Stream& stream);
    bool AllPresent() const;

    std::vector<std::unique_ptr<Stream>> streams;
    PacketBuffer buffer;
    Clock::time_point start;
    std::int64_t endMs = 0;
    std::mutex stopMutex;
    std::condition_variable stopSignal;
    bool stopping = false;
    std::vector<std::thread> devices;
};

} // namespace CaptureSources
} // namespace Emulation
