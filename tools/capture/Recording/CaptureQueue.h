#pragma once

#include "MediaData/IDataAudio.h"
#include "MediaData/IDataVideo.h"

#include <boost/intrusive_ptr.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace Kestrix {
namespace Capture {

// Hands captured data from the session's worker (which must never wait on the file) to the
// thread that writes. Holds the data objects themselves: no frame is copied on the way.
class CaptureQueue {
public:
    struct Item {
        boost::intrusive_ptr<Quenda::Proc::IDataVideo> video;
        boost::intrusive_ptr<Quenda::Proc::IDataAudio> audio;
    };

    // Video waits up to this long at the stream's rate before further frames are dropped and
    // counted, rather than growing memory without bound: long enough for the encoder's first
    // frame (FFV1 takes 0.8-1.7 s over its first 4K frame, faulting in its packet buffer) and a
    // passing hitch of the disk or the machine. Memory is taken only while frames wait.
    static constexpr double VIDEO_SECONDS = 2.0;
    // The bound in bytes whatever the rate: at least this (about a second of 1080p60 in YUY2,
    // and the bound until the rate is known), at most the other (about 2.7 s of 4K yuv420p at 30).
    static constexpr std::size_t MIN_VIDEO_BYTES = std::size_t(256) << 20;
    static constexpr std::size_t MAX_VIDEO_BYTES = std::size_t(1) << 30;
    // Audio is dropped only past this (87 s of 48 kHz stereo s16): a gap in it is audible, but
    // an output nobody empties must not grow memory without bound either.
    static constexpr std::size_t MAX_AUDIO_BYTES = std::size_t(16) << 20;

    // Any thread: the video's nominal rate, which sizes its bound (with the first frame's size).
    void SetVideoRate(int rateNum, int rateDen);
    // The bound on waiting video, in bytes, as it stands.
    std::size_t VideoLimit() const;

    // Producer side, any thread. False when the object was dropped.
    bool Push(Item item);
    enum class PopResult { Item, Timeout, Closed };
    // Consumer side. Waits up to the timeout; Closed once the queue is closed and empty.
    PopResult Pop(Item& item, std::chrono::milliseconds timeout);
    void Close();
    std::size_t Bytes() const;
    // After Close: the objects still waiting, which will never be written, and empties the queue.
    struct Left {
        std::int64_t video = 0;
        std::int64_t audio = 0;
    };
    Left TakeLeft();

private:
    std::size_t VideoLimitLocked() const;

    mutable std::mutex mutex;
    std::condition_variable available;
    std::deque<Item> items;
    std::size_t bytes = 0;
    std::size_t videoBytes = 0;
    std::size_t audioBytes = 0;
    std::size_t frameBytes = 0;
    double videoRate = 0;
    bool closed = false;
};

} // namespace Capture
} // namespace Kestrix
