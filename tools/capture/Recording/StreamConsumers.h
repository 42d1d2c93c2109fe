#pragma once

#include "Recording/CaptureQueue.h"

#include "CaptureUtils/IStreamAudio.h"
#include "CaptureUtils/IStreamVideo.h"
#include "Core/RefCountImpl.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace Kestrix {
namespace Capture {

// What a consumer saw. Read with the consumer's Stats(), from any thread.
struct StreamStats {
    std::int64_t frames = 0;
    std::int64_t dropped = 0;
    std::int64_t samples = 0;
    std::int64_t firstTimestamp = 0;
    std::int64_t lastTimestamp = 0;
    std::int64_t durationSum = 0;
    std::int64_t maxDuration = 0;
    // When the last object arrived, on the steady clock; unset before the first.
    std::chrono::steady_clock::time_point lastArrival{};
};

// Attached to a session's splitter; called on the session's worker thread (or the attaching
// or stopping thread). Queues every data object for the writer and keeps the counts.
template <class Stream>
class StreamConsumer : public Stream {
public:
    typedef typename Stream::DataType Data;
    typedef typename Stream::FormatType Format;

    StreamConsumer(CaptureQueue& queue, std::function<void()> firstData) : queue(queue), firstData(std::move(firstData)) {}

    void PushData(const boost::intrusive_ptr<Data>& data) override;
    boost::intrusive_ptr<Format> GetFormat() const override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return format;
    }
    bool IsStreamStopped() const override { return stopped.load(); }
    void SetFormat(const boost::intrusive_ptr<Format>& value) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        format = value;
    }
    void StopStream() override { stopped.store(true); }

    StreamStats Stats() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return stats;
    }

    QUENDA_IMPLEMENT_REFCOUNT(refCount)

private:
    Quenda::RefCountImpl refCount;
    CaptureQueue& queue;
    std::function<void()> firstData;
    mutable std::mutex mutex;
    boost::intrusive_ptr<Format> format;
    StreamStats stats;
    std::atomic<bool> stopped{false};
};

typedef StreamConsumer<Quenda::Kestrix::IStreamVideo> VideoConsumer;
typedef StreamConsumer<Quenda::Kestrix::IStreamAudio> AudioConsumer;

} // namespace Capture
} // namespace Kestrix
