#pragma once

#include "MediaData/IDataAudio.h"
#include "MediaData/IDataVideo.h"

#include <boost/intrusive_ptr.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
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

    // Beyond this many bytes waiting the writer cannot keep up: further video frames are
    // dropped and counted rather than growing memory without bound. About a second of 1080p60
    // in YUY2, so a passing hitch of the disk or the machine loses nothing.
    static constexpr std::size_t MAX_BYTES = std::size_t(256) << 20;

    // Producer side, any thread. False when the frame was dropped.
    bool Push(Item item);
    enum class PopResult { Item, Timeout, Closed };
    // Consumer side. Waits up to the timeout; Closed once the queue is closed and empty.
    PopResult Pop(Item& item, std::chrono::milliseconds timeout);
    void Close();
    std::size_t Bytes() const;

private:
    mutable std::mutex mutex;
    std::condition_variable available;
    std::deque<Item> items;
    std::size_t bytes = 0;
    bool closed = false;
};

} // namespace Capture
} // namespace Kestrix
