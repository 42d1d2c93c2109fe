#pragma once

// What the capture benchmarks share: the emulated devices they capture from and the session
// built over them, as a host would pick them.

#include "CaptureInterfaces/CaptureSessionInitializer.h"
#include "CaptureInterfaces/ICaptureDevice.h"
#include "CaptureInterfaces/ICaptureSession.h"
#include "CaptureInterfaces/IDeviceMonitor.h"
#include "CaptureInterfaces/ICaptureSessionObserver.h"
#include "CaptureUtils/IStreamProvider.h"
#include "Emulation/Machine.h"
#include "support/BenchCapture.h"

#include <boost/intrusive_ptr.hpp>

#include <chrono>
#include <string>

namespace Quenda {
namespace Bench {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFramesPerSecond = 30;
constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;

// CPU time of the whole process, all threads.
double CpuSeconds();
double Milliseconds(Clock::duration duration);

// A camera and a microphone of the emulated machine, each offering exactly the format the
// session asks for, found as a host finds them: the plug-in's device monitor lists them and each
// hands out its one settings object. Gone again at the end. COM is initialised on the thread
// meanwhile; main thread only.
class BenchDevices {
public:
    // subtype: what the camera sends (YUY2 raw frames, or MJPG as webcams do at HD).
    explicit BenchDevices(const GUID& subtype = MEDIASUBTYPE_YUY2);
    ~BenchDevices();
    BenchDevices(const BenchDevices&) = delete;
    BenchDevices& operator=(const BenchDevices&) = delete;

    // Null when the monitor did not find both devices with their settings.
    boost::intrusive_ptr<Kestrix::ICaptureSession> MakeSession() const;

private:
    Emulation::DeviceId cameraId = 0;
    Emulation::DeviceId microphoneId = 0;
    bool comInitialized = false;
    boost::intrusive_ptr<Kestrix::IDeviceMonitor> monitor;
    Kestrix::CaptureUnits units;
};

// Attaches the consumers as soon as the session hands out its streams.
class SessionObserver : public Kestrix::ICaptureSessionObserver {
public:
    SessionObserver(const boost::intrusive_ptr<CountingVideoSink>& video, const boost::intrusive_ptr<CountingAudioSink>& audio)
        : videoSink(video), audioSink(audio)
    {
    }
    void OnSessionStarted(const Kestrix::ICaptureSessionObservable*,
        const boost::intrusive_ptr<Kestrix::IStreamProvider<Kestrix::IStreamAudio>>& audio,
        const boost::intrusive_ptr<Kestrix::IStreamProvider<Kestrix::IStreamVideo>>& video) override
    {
        startedAt = Clock::now();
        started = video && audio;
        if (video && videoSink)
            video->AttachStream(videoSink);
        if (audio && audioSink)
            audio->AttachStream(audioSink);
    }
    void OnSessionError(const Kestrix::ICaptureSessionObservable*, ErrorType) override {}
    void OnSessionStopped(const Kestrix::ICaptureSessionObservable*) override {}

    bool started = false;
    Clock::time_point startedAt;

private:
    boost::intrusive_ptr<CountingVideoSink> videoSink;
    boost::intrusive_ptr<CountingAudioSink> audioSink;
};

} // namespace Bench
} // namespace Quenda
