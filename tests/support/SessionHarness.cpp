/*
 * Builds a capture session with limits the test chooses, and turns session and device callbacks
 * into journal entries whose order a test can check.
 */
#include "SessionHarness.h"

#include "CaptureInterfaces/ICaptureDevice.h"
#include "CaptureSession/CaptureSession.h"

namespace Quenda {
namespace TestSupport {

boost::intrusive_ptr<Kestrix::ICaptureSession> MakeSession(
    const Kestrix::CaptureSessionInitializer& initializer, const Kestrix::DShow::SessionLimits& limits)
{
    return boost::intrusive_ptr<Kestrix::ICaptureSession>(new Kestrix::DShow::CaptureSession(initializer, limits));
}

void RecordingSessionObserver::OnSessionStarted(const Kestrix::ICaptureSessionObservable*,
    const boost::intrusive_ptr<Kestrix::IStreamProvider<Kestrix::IStreamAudio>>& audioProvider,
    const boost::intrusive_ptr<Kestrix::IStreamProvider<Kestrix::IStreamVideo>>& videoProvider)
{
    // The providers are stored before the hook runs, so the hook can already use them. The journal
    // entry follows the hook, so whatever the hook journals comes before "started".
    audio = audioProvider;
    video = videoProvider;
    if (onStarted)
        onStarted();
    // With a video provider alone the entry reads "started video".
    journal.Add(std::string("started") + (audio ? " audio" : "") + (video ? " video" : ""));
}

void RecordingSessionObserver::OnSessionError(const Kestrix::ICaptureSessionObservable*, ErrorType error)
{
    journal.Add("error " + std::to_string(int(error)));
}

void RecordingSessionObserver::OnSessionStopped(const Kestrix::ICaptureSessionObservable*)
{
    journal.Add("stopped");
}

void RecordingDeviceObserver::OnDeviceAcquired(const Kestrix::ICaptureDevice* device)
{
    // The cast lets GetName be called on the const pointer that the callback receives.
    journal.Add("acquired " + const_cast<Kestrix::ICaptureDevice*>(device)->GetName());
}

void RecordingDeviceObserver::OnDeviceReleased(const Kestrix::ICaptureDevice* device)
{
    journal.Add("released " + const_cast<Kestrix::ICaptureDevice*>(device)->GetName());
}

} // namespace TestSupport
} // namespace Quenda
