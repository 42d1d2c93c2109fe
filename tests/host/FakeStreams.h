#pragma once

#include "CaptureUtils/IStreamAudio.h"
#include "Core/RefCountImpl.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace Quenda {
namespace TestSupport {

// A host consumer of an audio stream that records what reaches it. Each data object is
// recognised by its timestamp.
class RecordingAudioStream : public virtual Kestrix::IStreamAudio {
public:
    QUENDA_IMPLEMENT_REFCOUNT(refCount)

    void PushData(const boost::intrusive_ptr<Proc::IDataAudio>& data) override
    {
        std::function<void()> hook;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            timestamps.push_back(data->GetTimestamp());
            hook = onData;
        }
        changed.notify_all();
        if (hook)
            hook();
    }
    boost::intrusive_ptr<Proc::IFormatCodecAudio> GetFormat() const override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return format;
    }
    bool IsStreamStopped() const override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return stops > 0;
    }
    void SetFormat(const boost::intrusive_ptr<Proc::IFormatCodecAudio>& newFormat) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        format = newFormat;
        events.push_back("format");
    }
    void StopStream() override
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ++stops;
            events.push_back("stop");
        }
        changed.notify_all();
    }

    // Called after each recorded push, on the pushing thread.
    void SetOnData(std::function<void()> hook)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        onData = std::move(hook);
    }
    // False when the limit passed first: a splitter that stops delivering fails its test
    // instead of hanging it.
    bool WaitForCount(std::size_t count, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] { return timestamps.size() >= count; });
    }
    std::vector<std::int64_t> Timestamps() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return timestamps;
    }
    std::vector<std::string> Events() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    int Stops() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return stops;
    }

private:
    RefCountImpl refCount;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::int64_t> timestamps;
    std::vector<std::string> events;
    boost::intrusive_ptr<Proc::IFormatCodecAudio> format;
    std::function<void()> onData;
    int stops = 0;
};

} // namespace TestSupport
} // namespace Quenda
