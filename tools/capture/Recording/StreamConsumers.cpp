/*
 * Passes a stream's data objects to the capture queue and counts them. One PushData body serves
 * video and audio; the overloads of MakeItem and SamplesOf supply what differs between them. The
 * counters change under the mutex that Stats() also takes.
 */
#include "Recording/StreamConsumers.h"

#include <algorithm>

namespace Kestrix {
namespace Capture {
namespace {

CaptureQueue::Item MakeItem(const boost::intrusive_ptr<Quenda::Proc::IDataVideo>& data)
{
    return {data, nullptr};
}

CaptureQueue::Item MakeItem(const boost::intrusive_ptr<Quenda::Proc::IDataAudio>& data)
{
    return {nullptr, data};
}

std::int64_t SamplesOf(const Quenda::Proc::IDataVideo&)
{
    return 0;
}

std::int64_t SamplesOf(const Quenda::Proc::IDataAudio& data)
{
    return data.GetSampleCount();
}

} // namespace

template <class Stream>
void StreamConsumer<Stream>::PushData(const boost::intrusive_ptr<Data>& data)
{
    if (!data || stopped.load())
        return;
    // Pushed before the lock is taken, so a reader of the counters never waits for the queue.
    const bool queued = queue.Push(MakeItem(data));
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A dropped object still shows the device delivering.
        stats.lastArrival = std::chrono::steady_clock::now();
        if (!queued) {
            // A dropped object leaves the other counters alone, so the first timestamp is that of
            // the first object queued.
            ++stats.dropped;
            return;
        }
        first = stats.frames == 0;
        if (first)
            stats.firstTimestamp = data->GetTimestamp();
        ++stats.frames;
        stats.samples += SamplesOf(*data);
        stats.lastTimestamp = data->GetTimestamp();
        stats.durationSum += data->GetDuration();
        stats.maxDuration = std::max(stats.maxDuration, data->GetDuration());
    }
    // Called after the lock is released, because a callback that asked for Stats() would otherwise
    // deadlock.
    if (first && firstData)
        firstData();
}

template class StreamConsumer<Quenda::Kestrix::IStreamVideo>;
template class StreamConsumer<Quenda::Kestrix::IStreamAudio>;

} // namespace Capture
} // namespace Kestrix
