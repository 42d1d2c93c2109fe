#pragma once

// What the soak tests share: the Qt application the device monitor needs on the main thread, a
// watchdog that turns a deadlock into a failed test, a session observer that counts its events,
// and the emulated devices the sessions capture from. Linux only (the emulated machine).

#include "SessionHarness.h"

#include "CaptureInterfaces/ICaptureDevice.h"
#include "CaptureInterfaces/ICaptureSessionObserver.h"
#include "CaptureInterfaces/ICaptureSettings.h"
#include "Emulation/Device.h"

#include <boost/intrusive_ptr.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Quenda {
namespace TestSupport {

// Aborts the process, with its message, unless Cancel() comes within the limit: a test whose
// threads deadlock fails at once instead of waiting for CI's time-out.
class Watchdog {
public:
    Watchdog(std::chrono::seconds limit, std::function<std::string()> describe);
    ~Watchdog(); // cancels
    void Cancel();

private:
    std::mutex mutex;
    std::condition_variable cancelled;
    bool done = false;
    std::thread thread;
};

// Runs the main thread's Qt event loop (the device monitor's timer) until done() holds or the
// limit has passed; false in the second case.
bool RunEventsUntil(const std::function<bool()>& done, std::chrono::seconds limit);

// Counts one session's events; any thread. The streams go to sinks attached inside
// OnSessionStarted, so not a frame is missed.
class CountingSessionObserver : public Kestrix::ICaptureSessionObserver {
public:
    void OnSessionStarted(const Kestrix::ICaptureSessionObservable* session,
        const boost::intrusive_ptr<Kestrix::IStreamProvider<Kestrix::IStreamAudio>>& audio,
        const boost::intrusive_ptr<Kestrix::IStreamProvider<Kestrix::IStreamVideo>>& video) override;
    void OnSessionError(const Kestrix::ICaptureSessionObservable* session, ErrorType error) override;
    void OnSessionStopped(const Kestrix::ICaptureSessionObservable* session) override;

    bool WaitForOutcome(std::chrono::milliseconds limit); // started or error

    std::atomic<int> started{0};
    std::atomic<int> errors{0};
    std::atomic<int> stopped{0};
    const boost::intrusive_ptr<AudioSink> audioSink = AudioSink::Create();
    const boost::intrusive_ptr<VideoSink> videoSink = VideoSink::Create();

private:
    std::mutex mutex;
    std::condition_variable changed;
};

// The machine's devices for sessions: 320x240 at 30 fps (YUY2) and stereo 48 kHz, 16 bits.
Emulation::Device SoakCamera(const std::string& displayName);
Emulation::Device SoakMicrophone(const std::string& displayName);

// The device of the list whose id is displayName, with its first settings of kind type.
struct DeviceChoice {
    boost::intrusive_ptr<Kestrix::ICaptureDevice> device;
    boost::intrusive_ptr<Kestrix::ICaptureSettings> settings;
};
DeviceChoice Choose(const std::vector<boost::intrusive_ptr<Kestrix::ICaptureDevice>>& devices,
    const std::string& displayName, std::uint32_t type);

} // namespace TestSupport
} // namespace Quenda
