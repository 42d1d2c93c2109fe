#pragma once

#include "CaptureSession/AudioStreamProcessor.h"
#include "CaptureSession/CaptureUnits.h"
#include "CaptureSession/VideoStreamProcessor.h"
#include "ffmpeg/SafeCodecContext.h"
#include "ffmpeg/SafeFormatContextInput.h"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Quenda {
namespace Kestrix {
namespace DShow {

// Everything a session's worker thread touches: the input, the decoders, the stream processors
// and the flags shared with the host threads. The session and its running worker share it, so
// a worker that a Stop gave up on never runs on freed memory once the host releases the session.
//
// Threads: Run on the worker thread. Close on any thread (worker, Start's, Stop's, the
// releasing one). The flags and startCondition are shared with the session's host threads;
// GetSplitters and ContinueWithPreparedStreams from host threads.
class CaptureWorker {
public:
    struct StreamProcessorDescription {
        CaptureType::Values type;
        std::function<void(AVCodecContext*, const AVPacket&)> process;
        std::function<CaptureType::Values(AVCodecContext*, const AVPacket&)> prepare;
        std::string name;
        Proc::SafeCodecContext codecContext;
    };

    struct Splitters {
        boost::intrusive_ptr<IStreamProviderSplitter<IStreamAudio>> audio;
        boost::intrusive_ptr<IStreamProviderSplitter<IStreamVideo>> video;
    };

    CaptureWorker(const AudioCaptureUnit& audioUnit, const VideoCaptureUnit& videoUnit,
        const std::shared_ptr<ICaptureClock>& clock, const boost::intrusive_ptr<Proc::IVideoProcessor>& converter);
    ~CaptureWorker();
    CaptureWorker(const CaptureWorker&) = delete;
    CaptureWorker& operator=(const CaptureWorker&) = delete;

    void Run();
    // Closes the decoders and the input, once. An input under a read in progress is not
    // released here, nor is the read cut short: the reader releases the input as soon as its
    // read returns.
    void Close();

    Splitters GetSplitters();
    // Ends configuring early when at least one stream is prepared; false when none is.
    bool ContinueWithPreparedStreams();

    const AudioCaptureUnit& GetAudioUnit() const { return audioUnit; }
    const VideoCaptureUnit& GetVideoUnit() const { return videoUnit; }

    std::atomic<bool> stopRequested{false};
    std::atomic<bool> started{false};
    std::atomic<bool> closed{false};
    boost::condition_variable startCondition;

private:
    bool OpenInput();
    std::uint32_t EnumerateStreams();
    bool ConfigureStreams(std::uint32_t expected);
    void ProcessStreams();
    CaptureType::Values IgnoreFrame(AVCodecContext* context, const AVPacket& packet,
        const StreamProcessorDescription* description);
    StreamProcessorDescription* DescriptionOf(const AVPacket& packet);
    void SignalStarted();

    int ReadPacket(AVPacket* packet);
    void ReleaseInputLocked();
    static int InterruptCallback(void* opaque);

    Proc::SafeFormatContextInput input;
    std::vector<StreamProcessorDescription*> streamProcessors;
    std::map<AVMediaType, StreamProcessorDescription> processors;
    boost::mutex processMutex;
    AudioCaptureUnit audioUnit;
    VideoCaptureUnit videoUnit;
    std::shared_ptr<ICaptureClock> clock;
    boost::intrusive_ptr<Proc::IVideoProcessor> converter;
    AudioStreamProcessor audio;
    VideoStreamProcessor video;

    // Guards the input against being released under a read: Close takes the input only when no
    // read runs, otherwise the reader releases it when its read returns.
    std::mutex inputMutex;
    bool reading = false;
    // Answered by InterruptCallback, which the capture input never polls (see OpenInput).
    std::atomic<bool> interruptRequested{false};
    std::atomic<bool> closeBegun{false};
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
