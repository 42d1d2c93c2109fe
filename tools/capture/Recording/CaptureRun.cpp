/*
 * Drives one capture session and attaches consumers to its streams, which are given the queue to
 * fill. The session's observer callbacks only record flags and providers under the mutex; Start
 * reads them once the session's own start has returned, and attaches the consumers. Stop detaches
 * them and may run again from the destructor. The consumers are kept after Stop, so statistics and
 * formats stay readable for a final summary.
 */
#include "Recording/CaptureRun.h"

#include "CommandLine/ToolError.h"
#include "Hosting/Interrupt.h"
#include "Hosting/PluginHost.h"

#include "CaptureInterfaces/ICaptureDevice.h"
#include "CaptureUtils/IStreamProvider.h"

#include <cstdio>
#include <cstdlib>

namespace Kestrix {
namespace Capture {

using namespace Quenda::Kestrix;

CaptureRun::CaptureRun(PluginHost& host, const CaptureUnits& units, CaptureQueue& queue, std::function<void()> firstData)
    : queue(queue), firstData(std::move(firstData))
{
    for (const auto& unit : units)
        deviceNames += (deviceNames.empty() ? "\"" : ", \"") + unit.first->GetName() + "\"";
    try {
        session = host.CreateSession(units);
    } catch (const std::exception& error) {
        const std::string what = error.what();
        // Only the first line of the message is kept; without a newline, find gives npos and
        // substr the whole text.
        throw RunError("cannot make a capture session on " + deviceNames + ": " + what.substr(0, what.find('\n')));
    }
}

CaptureRun::~CaptureRun()
{
    Stop();
}

void CaptureRun::Start()
{
    // Start blocks the main thread for as long as the devices take to deliver (up to the
    // session's start-up limit), so a Ctrl-C meanwhile is acted on from the signal thread.
    const boost::intrusive_ptr<ICaptureSession> running = session;
    SetStartupInterruptAction([running] {
        std::fputs("\nkestrix-capture: interrupted while starting; stopping the devices\n", stderr);
        running->Stop();
    });
    // Covers the case where session->Start throws. On the normal path the explicit clear must
    // precede the second interrupt test, or a press could fall between the two.
    struct ClearAction {
        ~ClearAction() { ClearStartupInterruptAction(); }
    } clearAction;
    // A press before the action was set did not trigger it; the session is not started yet, so the
    // program can leave at once.
    if (WasInterrupted())
        std::exit(InterruptExitCode());
    session->Start(this);
    ClearStartupInterruptAction();
    // A press the signal thread took after Start returned, before the action was cleared, is
    // still one during start-up.
    if (WasInterrupted()) {
        session->Stop();
        throw Interrupted("interrupted while starting");
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (failed || !started)
        throw RunError("capture did not start on " + deviceNames + " (run with -v 30 for the plug-in's account)");
    if (videoProvider) {
        video.reset(new VideoConsumer(queue, firstData));
        videoProvider->AttachStream(video);
    }
    if (audioProvider) {
        audio.reset(new AudioConsumer(queue, firstData));
        audioProvider->AttachStream(audio);
    }
}

void CaptureRun::Stop()
{
    if (!session)
        return;
    {
        // Set first, so OnSessionStopped does not take this stop for the session's own. The lock
        // ends before session->Stop, because that callback takes the same mutex and waiting for it
        // here would deadlock.
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    session->Stop();
    std::lock_guard<std::mutex> lock(mutex);
    if (videoProvider && video)
        videoProvider->DetachStream(video);
    if (audioProvider && audio)
        audioProvider->DetachStream(audio);
    videoProvider.reset();
    audioProvider.reset();
}

StreamStats CaptureRun::VideoStats() const
{
    return video ? video->Stats() : StreamStats{};
}

StreamStats CaptureRun::AudioStats() const
{
    return audio ? audio->Stats() : StreamStats{};
}

boost::intrusive_ptr<Quenda::Proc::IFormatCodecVideo> CaptureRun::VideoFormat() const
{
    return video ? video->GetFormat() : nullptr;
}

boost::intrusive_ptr<Quenda::Proc::IFormatCodecAudio> CaptureRun::AudioFormat() const
{
    return audio ? audio->GetFormat() : nullptr;
}

void CaptureRun::OnSessionStarted(const ICaptureSessionObservable*,
    const boost::intrusive_ptr<IStreamProvider<IStreamAudio>>& audioStream,
    const boost::intrusive_ptr<IStreamProvider<IStreamVideo>>& videoStream)
{
    std::lock_guard<std::mutex> lock(mutex);
    started = true;
    audioProvider = audioStream;
    videoProvider = videoStream;
}

// True from a callback's lasting flag or from a consumer whose stream ended; the second counts
// only until Stop is called, so streams ending in a requested stop are left out.
bool CaptureRun::EndedByItself() const
{
    std::lock_guard<std::mutex> lock(mutex);
    if (endedByItself)
        return true;
    return !stopping && ((video && video->IsStreamStopped()) || (audio && audio->IsStreamStopped()));
}

// Before the session has started this only sets failed, which Start turns into a RunError;
// afterwards it also counts as ending by itself.
void CaptureRun::OnSessionError(const ICaptureSessionObservable*, ErrorType)
{
    std::lock_guard<std::mutex> lock(mutex);
    failed = true;
    if (started)
        endedByItself = true;
}

void CaptureRun::OnSessionStopped(const ICaptureSessionObservable*)
{
    // Our own Stop returns only after this; nothing waits for it separately.
    std::lock_guard<std::mutex> lock(mutex);
    if (!stopping)
        endedByItself = true;
}

} // namespace Capture
} // namespace Kestrix
