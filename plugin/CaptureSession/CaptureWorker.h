#pragma once

#include "CaptureSession/AudioStreamProcessor.h"
#include "CaptureSession/CaptureUnits.h"
#include "CaptureSession/VideoStreamProcessor.h"
#include "ffmpeg/SafeCodecContext.h"
#include "ffmpeg/SafeFormatContextInput.h"

#include <boost/chrono.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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
// releasing one). RequestStop, IsStopRequested, WaitUntilStarted, GetSplitters and
// ContinueWithPreparedStreams from host threads.
//
// Locks, all Boost.Thread mutexes: processMutex around the handling of one packet and the whole
// of Close; inputMutex around the hand-over of the input between a read and Close (never held
// during a read); startMutex only for the start signal. No lock is taken while another of them
// is held except inputMutex inside processMutex.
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

    // The worker then opens nothing more and leaves its loops at the next packet.
    void RequestStop();
    bool IsStopRequested() const;
    // True once the worker's start-up is over (or was cut short); false when the deadline
    // passed first.
    bool WaitUntilStarted(boost::chrono::steady_clock::time_point deadline);

    Splitters GetSplitters();
    // Ends configuring early when at least one stream is prepared; false when none is. The
    // answer is taken under the process mutex, so it is final only for the packets handled so
    // far: a packet read meanwhile may still prepare a stream until Close.
    bool ContinueWithPreparedStreams();

    const AudioCaptureUnit& GetAudioUnit() const { return audioUnit; }
    const VideoCaptureUnit& GetVideoUnit() const { return videoUnit; }

private:
    enum class PacketStep { Handled, ReadFailed, Leave };
    typedef std::function<void(StreamProcessorDescription&, const AVPacket&)> PacketHandler;

    bool OpenInput();
    std::uint32_t EnumerateStreams();
    bool ConfigureStreams(std::uint32_t expected);
    void ProcessStreams();
    CaptureType::Values IgnoreFrame(AVCodecContext* context, const AVPacket& packet,
        const StreamProcessorDescription* description);
    StreamProcessorDescription* DescriptionOf(const AVPacket& packet);
    void SignalStarted();

    // Reads one packet outside the process mutex and hands it to handle under it, unless a flag
    // set meanwhile (and, while configuring, the end of start-up) says to leave.
    PacketStep NextPacket(bool configuring, const PacketHandler& handle);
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

    std::atomic<bool> stopRequested{false};
    std::atomic<bool> started{false};
    std::atomic<bool> closed{false};
    // started is also stored under startMutex, so that a waiter that has just found it false is
    // already waiting when the notification comes: no wake-up is lost, and the wait never runs
    // to its deadline for a worker that signalled in time.
    boost::mutex startMutex;
    boost::condition_variable startCondition;

    // Guards the input against being released under a read: Close takes the input only when no
    // read runs, otherwise the reader releases it when its read returns.
    boost::mutex inputMutex;
    bool reading = false;
    // Answered by InterruptCallback, which the capture input never polls (see OpenInput).
    std::atomic<bool> interruptRequested{false};
    std::atomic<bool> closeBegun{false};
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
