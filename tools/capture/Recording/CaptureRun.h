#pragma once

#include "Recording/CaptureQueue.h"
#include "Recording/StreamConsumers.h"

#include "CaptureInterfaces/CaptureSessionInitializer.h"
#include "CaptureInterfaces/ICaptureSession.h"

#include <boost/intrusive_ptr.hpp>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace Kestrix {
namespace Capture {

class PluginHost;

// One capture session with the tool's consumers attached to its streams. Start and Stop on the
// main thread; the consumers are fed on the session's worker thread.
class CaptureRun : private Quenda::Kestrix::ICaptureSessionObserver {
public:
    // firstData is called (on the worker thread) when a stream delivers its first object.
    CaptureRun(PluginHost& host, const Quenda::Kestrix::CaptureUnits& units, CaptureQueue& queue,
        std::function<void()> firstData);
    ~CaptureRun() override;

    // Throws RunError naming the devices when the session does not start. Ctrl-C meanwhile
    // stops the session and ends the program once the stop returned.
    void Start();
    void Stop();
    // The session stopped or failed without being asked to, after it had started.
    bool EndedByItself() const;
    const std::string& DeviceNames() const { return deviceNames; }

    bool HasVideo() const { return video != nullptr; }
    bool HasAudio() const { return audio != nullptr; }
    StreamStats VideoStats() const;
    StreamStats AudioStats() const;
    // The formats the streams announced; null for a stream not captured.
    boost::intrusive_ptr<Quenda::Proc::IFormatCodecVideo> VideoFormat() const;
    boost::intrusive_ptr<Quenda::Proc::IFormatCodecAudio> AudioFormat() const;

private:
    void OnSessionStarted(const Quenda::Kestrix::ICaptureSessionObservable* session,
        const boost::intrusive_ptr<Quenda::Kestrix::IStreamProvider<Quenda::Kestrix::IStreamAudio>>& audio,
        const boost::intrusive_ptr<Quenda::Kestrix::IStreamProvider<Quenda::Kestrix::IStreamVideo>>& video) override;
    void OnSessionError(const Quenda::Kestrix::ICaptureSessionObservable* session, ErrorType error) override;
    void OnSessionStopped(const Quenda::Kestrix::ICaptureSessionObservable* session) override;

    std::string deviceNames;
    boost::intrusive_ptr<Quenda::Kestrix::ICaptureSession> session;
    boost::intrusive_ptr<VideoConsumer> video;
    boost::intrusive_ptr<AudioConsumer> audio;
    CaptureQueue& queue;
    std::function<void()> firstData;

    mutable std::mutex mutex;
    boost::intrusive_ptr<Quenda::Kestrix::IStreamProvider<Quenda::Kestrix::IStreamVideo>> videoProvider;
    boost::intrusive_ptr<Quenda::Kestrix::IStreamProvider<Quenda::Kestrix::IStreamAudio>> audioProvider;
    bool started = false;
    bool failed = false;
    bool stopping = false;
    bool endedByItself = false;
};

} // namespace Capture
} // namespace Kestrix
