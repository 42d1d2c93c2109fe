#pragma once

#include "CaptureUtils/IStreamProviderSplitter.h"
#include "Core/RefCountImpl.h"

#include <boost/intrusive_ptr.hpp>

#include <algorithm>
#include <mutex>
#include <vector>

namespace Quenda {
namespace Kestrix {

// The fan-out behind StreamSplitter<Stream>::Create. One recursive mutex serialises every
// delivery with every attach and detach: that is what makes "nothing after DetachStream
// returned" hold while another thread pushes, and lets a consumer detach from its own callback.
template <class Stream>
class Splitter final : public virtual IStreamProviderSplitter<Stream> {
    typedef typename Stream::DataType Data;
    typedef typename Stream::FormatType Format;
    typedef boost::intrusive_ptr<Stream> StreamPtr;

public:
    QUENDA_IMPLEMENT_REFCOUNT(refCount)

    void PushData(const boost::intrusive_ptr<Data>& data) override
    {
        const std::lock_guard<std::recursive_mutex> lock(mutex);
        if (stopped)
            return;
        ForEachAttached([&data](const StreamPtr& consumer) { consumer->PushData(data); });
    }

    boost::intrusive_ptr<Format> GetFormat() const override
    {
        const std::lock_guard<std::recursive_mutex> lock(mutex);
        return format;
    }

    bool IsStreamStopped() const override
    {
        const std::lock_guard<std::recursive_mutex> lock(mutex);
        return stopped;
    }

    void SetFormat(const boost::intrusive_ptr<Format>& newFormat) override
    {
        const std::lock_guard<std::recursive_mutex> lock(mutex);
        if (stopped)
            return;
        format = newFormat;
        ForEachAttached([&newFormat](const StreamPtr& consumer) { consumer->SetFormat(newFormat); });
    }

    void StopStream() override
    {
        const std::lock_guard<std::recursive_mutex> lock(mutex);
        if (stopped)
            return;
        stopped = true;
        ForEachAttached([](const StreamPtr& consumer) { consumer->StopStream(); });
    }

    void AttachStream(const StreamPtr& consumer) override
    {
        if (!consumer)
            return;
        const std::lock_guard<std::recursive_mutex> lock(mutex);
        if (IsAttached(consumer))
            return;
        consumers.push_back(consumer);
        if (format)
            consumer->SetFormat(format);
        if (stopped)
            consumer->StopStream();
    }

    void DetachStream(const StreamPtr& consumer) override
    {
        const std::lock_guard<std::recursive_mutex> lock(mutex);
        consumers.erase(std::remove(consumers.begin(), consumers.end(), consumer), consumers.end());
    }

    std::size_t GetStreamCount() const override
    {
        const std::lock_guard<std::recursive_mutex> lock(mutex);
        return consumers.size();
    }

private:
    ~Splitter() override = default;

    bool IsAttached(const StreamPtr& consumer) const
    {
        return std::find(consumers.begin(), consumers.end(), consumer) != consumers.end();
    }

    // Over a copy, because a callback may attach or detach; one detached by an earlier
    // callback of the same pass is skipped.
    template <class Call>
    void ForEachAttached(const Call& call)
    {
        const std::vector<StreamPtr> targets = consumers;
        for (const StreamPtr& consumer : targets) {
            if (IsAttached(consumer))
                call(consumer);
        }
    }

    RefCountImpl refCount;
    mutable std::recursive_mutex mutex;
    std::vector<StreamPtr> consumers;
    boost::intrusive_ptr<Format> format;
    bool stopped = false;
};

} // namespace Kestrix
} // namespace Quenda
