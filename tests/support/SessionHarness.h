#pragma once

#include "CaptureInterfaces/CaptureSessionInitializer.h"
#include "CaptureInterfaces/ICaptureSession.h"
#include "CaptureInterfaces/ICaptureSessionObserver.h"
#include "CaptureSession/SessionLimits.h"
#include "CaptureUtils/IStreamAudio.h"
#include "CaptureUtils/IStreamProvider.h"
#include "CaptureUtils/IStreamVideo.h"
#include "Core/RefCountImpl.h"
#include "EventJournal.h"
#include "Interfaces/ICaptureDeviceDShowObserver.h"

#include <boost/intrusive_ptr.hpp>
#include <glog/logging.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Quenda {
namespace TestSupport {

// Limits for a test whose subject is what happens at the start-up limit or a join's: the
// worker's reads are held there (the read gate), so the limits only decide when the test's
// session gives up, never whether the worker was fast enough.
inline Kestrix::DShow::SessionLimits ShortLimits()
{
    Kestrix::DShow::SessionLimits limits;
    limits.startUp = boost::chrono::milliseconds(200);
    limits.join = boost::chrono::microseconds(100000);
    return limits;
}

// A session as the factory makes it, with the given limits.
boost::intrusive_ptr<Kestrix::ICaptureSession> MakeSession(
    const Kestrix::CaptureSessionInitializer& initializer, const Kestrix::DShow::SessionLimits& limits);

class RecordingSessionObserver : public Kestrix::ICaptureSessionObserver {
public:
    explicit RecordingSessionObserver(EventJournal& journal)
        : journal(journal)
    {
    }
    void OnSessionStarted(const Kestrix::ICaptureSessionObservable* session,
        const boost::intrusive_ptr<Kestrix::IStreamProvider<Kestrix::IStreamAudio>>& audio,
        const boost::intrusive_ptr<Kestrix::IStreamProvider<Kestrix::IStreamVideo>>& video) override;
    void OnSessionError(const Kestrix::ICaptureSessionObservable* session, ErrorType error) override;
    void OnSessionStopped(const Kestrix::ICaptureSessionObservable* session) override;

    boost::intrusive_ptr<Kestrix::IStreamProvider<Kestrix::IStreamAudio>> audio;
    boost::intrusive_ptr<Kestrix::IStreamProvider<Kestrix::IStreamVideo>> video;
    // Runs inside OnSessionStarted, before it returns.
    std::function<void()> onStarted;

private:
    EventJournal& journal;
};

class RecordingDeviceObserver : public Kestrix::DShow::ICaptureDeviceDShowObserver {
public:
    explicit RecordingDeviceObserver(EventJournal& journal)
        : journal(journal)
    {
    }
    void OnDeviceAcquired(const Kestrix::ICaptureDevice* device) override;
    void OnDeviceReleased(const Kestrix::ICaptureDevice* device) override;

private:
    EventJournal& journal;
};

// A consumer attached to a splitter: keeps what it receives and lets a test wait for an amount.
template <class Stream>
class StreamSink : public virtual Stream {
public:
    typedef typename Stream::DataType Data;
    typedef typename Stream::FormatType Format;

    // Its StopStream is noted in journal as "<label> stream stopped".
    static boost::intrusive_ptr<StreamSink> Create(EventJournal* journal = nullptr, const std::string& label = "")
    {
        boost::intrusive_ptr<StreamSink> sink(new StreamSink());
        sink->journal = journal;
        sink->label = label;
        return sink;
    }
    QUENDA_IMPLEMENT_REFCOUNT(refCount)

    void PushData(const boost::intrusive_ptr<Data>& data) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        received.push_back(data);
        changed.notify_all();
    }
    boost::intrusive_ptr<Format> GetFormat() const override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return format;
    }
    bool IsStreamStopped() const override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return stopped;
    }
    void SetFormat(const boost::intrusive_ptr<Format>& value) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        format = value;
    }
    void StopStream() override
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
            changed.notify_all();
        }
        if (journal != nullptr)
            journal->Add(label + " stream stopped");
    }

    bool WaitForData(std::size_t count, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] { return received.size() >= count; });
    }
    std::vector<boost::intrusive_ptr<Data>> Received() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return received;
    }

private:
    StreamSink() = default;
    RefCountImpl refCount;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<boost::intrusive_ptr<Data>> received;
    boost::intrusive_ptr<Format> format;
    bool stopped = false;
    EventJournal* journal = nullptr;
    std::string label;
};

typedef StreamSink<Kestrix::IStreamAudio> AudioSink;
typedef StreamSink<Kestrix::IStreamVideo> VideoSink;

} // namespace TestSupport
} // namespace Quenda
