#pragma once

#include "CaptureRequest.h"
#include "StreamFeed.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace Emulation {
namespace CaptureSources {

// The opened emulated capture input: one feed per device stream, each paced on its own clock as
// a device's pins are (a stream waits for its own next packet only, never for another's). A late
// device is late by its timestamps and by the time its first packet comes; an end of delivery
// or a device gone from the machine ends reading with an error, as an unplug does; a device
// whose read gate is blocked holds the read at its start until the gate is released. Created and
// read on the thread that opened the input.
class PacedInput {
public:
    // Adds the request's streams to context, video first as the real input orders them.
    static int Open(AVFormatContext& context, const CaptureRequest& request, std::unique_ptr<PacedInput>& opened);
    ~PacedInput();

    int Read(AVPacket& packet);

private:
    using Clock = std::chrono::steady_clock;
    struct Stream {
        std::unique_ptr<StreamFeed> feed;
        int index = 0;
        AVRational timeBase{1, 1};
        std::int64_t lateMs = 0;
        DevicePresence device;
        std::shared_ptr<ReadGate> gate;
        AVPacket* ahead = nullptr;
        bool haveAhead = false;
        bool started = false;
        std::int64_t firstStamp = 0;
        // An audio pin hands on a buffer once its last sample is in: its packet is due a
        // packet's duration after the instant it is stamped with.
        bool dueWhenFull = false;
        Clock::time_point due;
    };

    int Fill(Stream& stream);
    bool AllPresent() const;

    std::vector<Stream> streams;
    Clock::time_point start;
    std::int64_t endMs = 0;
};

} // namespace CaptureSources
} // namespace Emulation
