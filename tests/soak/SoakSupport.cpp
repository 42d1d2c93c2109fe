/*
 * Supports session tests whose work happens on other threads. A watchdog aborts the process when a
 * wait gets stuck, an observer attaches its sinks and counts session outcomes, and builders make
 * an emulated camera and microphone that Choose finds again by display name. The observer's
 * counters change under its mutex, and each change wakes WaitForOutcome.
 */
#include "SoakSupport.h"

#include "QtApplication.h"

#include "Emulation/DeviceBuilders.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <cstdio>
#include <cstdlib>

namespace Quenda {
namespace TestSupport {

// The thread sleeps until Cancel or the limit. On timeout, describe runs on this thread with the
// mutex held, so it must not call Cancel, and whatever it refers to must outlive the watchdog.
Watchdog::Watchdog(std::chrono::seconds limit, std::function<std::string()> describe)
{
    thread = std::thread([this, limit, describe] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!cancelled.wait_for(lock, limit, [this] { return done; })) {
            std::fprintf(stderr, "watchdog: no end after %lld s, a wait is stuck: %s\n",
                static_cast<long long>(limit.count()), describe().c_str());
            std::fflush(stderr);
            std::abort();
        }
    });
}

Watchdog::~Watchdog()
{
    Cancel();
}

// The lock is released before the join because the thread needs the mutex to wake and see done.
// The joinable check makes a second call harmless, as when the destructor follows an explicit
// Cancel.
void Watchdog::Cancel()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
        cancelled.notify_all();
    }
    if (thread.joinable())
        thread.join();
}

bool RunEventsUntil(const std::function<bool()>& done, std::chrono::seconds limit)
{
    return RunUntil(done, limit);
}

void CountingSessionObserver::OnSessionStarted(const Kestrix::ICaptureSessionObservable*,
    const boost::intrusive_ptr<Kestrix::IStreamProvider<Kestrix::IStreamAudio>>& audio,
    const boost::intrusive_ptr<Kestrix::IStreamProvider<Kestrix::IStreamVideo>>& video)
{
    // Sinks are attached before started is raised, so whoever sees the count finds them in place.
    // A null provider is skipped.
    if (audio)
        audio->AttachStream(audioSink);
    if (video)
        video->AttachStream(videoSink);
    const std::lock_guard<std::mutex> lock(mutex);
    ++started;
    changed.notify_all();
}

void CountingSessionObserver::OnSessionError(const Kestrix::ICaptureSessionObservable*, ErrorType)
{
    const std::lock_guard<std::mutex> lock(mutex);
    ++errors;
    changed.notify_all();
}

void CountingSessionObserver::OnSessionStopped(const Kestrix::ICaptureSessionObservable*)
{
    const std::lock_guard<std::mutex> lock(mutex);
    ++stopped;
    changed.notify_all();
}

bool CountingSessionObserver::WaitForOutcome(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, limit, [this] { return started + errors > 0; });
}

Emulation::Device SoakCamera(const std::string& displayName)
{
    return Emulation::MakeDevice(Emulation::Category::Video, "Soak camera " + displayName, displayName,
        {Emulation::CapturePin(Emulation::RecordKind::Video, {Emulation::VideoCapability(320, 240, 333333, 333333)})});
}

Emulation::Device SoakMicrophone(const std::string& displayName)
{
    return Emulation::MakeMicrophone("Soak microphone " + displayName, displayName);
}

// A device with the right id but no settings of this type is passed over; without a match the
// result is a default DeviceChoice.
DeviceChoice Choose(const std::vector<boost::intrusive_ptr<Kestrix::ICaptureDevice>>& devices,
    const std::string& displayName, std::uint32_t type)
{
    for (const boost::intrusive_ptr<Kestrix::ICaptureDevice>& device : devices) {
        if (device->GetId() != displayName)
            continue;
        const std::vector<boost::intrusive_ptr<Kestrix::ICaptureSettings>> settings = device->GetSettings(type);
        if (!settings.empty())
            return DeviceChoice{device, settings.front()};
    }
    return DeviceChoice{};
}

} // namespace TestSupport
} // namespace Quenda
