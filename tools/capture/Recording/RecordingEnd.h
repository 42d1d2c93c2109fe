#pragma once

#include "Recording/CaptureRun.h"

#include "CaptureInterfaces/CaptureSessionInitializer.h"
#include "CaptureInterfaces/IDeviceMonitor.h"
#include "CaptureInterfaces/IDeviceMonitorObserver.h"

#include <chrono>
#include <string>

namespace Kestrix {
namespace Capture {

// Why a recording ended, as the summary names it.
enum class EndReason { Completed, Interrupted, DeviceLost, Stalled, Stopped, WriteFailed };
const char* EndReasonText(EndReason reason);
// Completed and interrupted recordings are what the user asked for; the others fail the run.
bool EndedWell(EndReason reason);

// Watches a running recording for what ends it against the user's wish: a recorded device
// unplugged (the monitor's OnDeviceLost), the session stopping or failing by itself, or a
// stream that stops delivering. Says so on stderr the moment it sees it. Main thread only
// (the monitor notifies on it).
class RecordingEnd : private Quenda::Kestrix::IDeviceMonitorObserver {
public:
    RecordingEnd(const boost::intrusive_ptr<Quenda::Kestrix::IDeviceMonitor>& monitor,
        const Quenda::Kestrix::CaptureUnits& units, const CaptureRun& run);
    ~RecordingEnd() override;
    RecordingEnd(const RecordingEnd&) = delete;
    RecordingEnd& operator=(const RecordingEnd&) = delete;

    // Called on each tick: true once something ended the recording; Reason() says what.
    bool Check();
    EndReason Reason() const { return reason; }
    bool Ended() const { return ended; }

private:
    void OnDeviceAdded(const boost::intrusive_ptr<Quenda::Kestrix::ICaptureDevice>&) override {}
    void OnDeviceLost(const boost::intrusive_ptr<Quenda::Kestrix::ICaptureDevice>& device) override;
    void End(EndReason why, const std::string& message);
    // How long the stream has delivered nothing, and whether that is past its limit.
    struct Silence {
        std::chrono::steady_clock::duration since{};
        bool stalled = false;
    };
    Silence SilenceOf(const StreamStats& stats, std::chrono::steady_clock::duration limit) const;

    boost::intrusive_ptr<Quenda::Kestrix::IDeviceMonitor> monitor;
    const CaptureRun& run;
    std::string videoId;
    std::string videoName;
    std::string audioId;
    std::string audioName;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::duration videoLimit{};
    bool ended = false;
    EndReason reason = EndReason::Completed;
};

} // namespace Capture
} // namespace Kestrix
