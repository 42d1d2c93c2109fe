#pragma once

#include "CaptureUtils/IStreamAudio.h"
#include "CaptureUtils/IStreamVideo.h"
#include "Core/RefCountImpl.h"
#include "Interfaces/IAudioCaptureSettings.h"
#include "Interfaces/IVideoCaptureSettingsDShow.h"
#include "Processing/IVideoProcessor.h"

#include <boost/intrusive_ptr.hpp>
#include <boost/rational.hpp>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/frame.h>
}

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <pthread.h>
#include <time.h>

namespace Quenda {
namespace Bench {

// The host's colour-space converter, made through its processor factory as the session's host
// makes it.
boost::intrusive_ptr<Proc::IVideoProcessor> MakeConverter();

// Settings of a stream as a device hands them out, for driving a session's stream processors
// directly. Immutable once made.
class BenchVideoSettings : public virtual Kestrix::DShow::IVideoCaptureSettingsDShow {
public:
    static boost::intrusive_ptr<BenchVideoSettings> Create(int width, int height, int framesPerSecond);
    QUENDA_IMPLEMENT_REFCOUNT(refCount)

    std::string GetDisplayName() override;
    std::uint32_t GetType() override;
    bool IsDefault() const override { return false; }
    boost::intrusive_ptr<Proc::IFormatCodecVideo> GetFormat() override { return format; }
    std::vector<boost::rational<long long>> GetFrameRates() override;
    void SetFrameRate(const boost::rational<long long>& rate) override;

private:
    BenchVideoSettings() = default;
    RefCountImpl refCount;
    boost::intrusive_ptr<Proc::IFormatCodecVideo> format;
};

class BenchAudioSettings : public virtual Kestrix::DShow::IAudioCaptureSettingsDShow {
public:
    static boost::intrusive_ptr<BenchAudioSettings> Create(int channels, int sampleRate);
    QUENDA_IMPLEMENT_REFCOUNT(refCount)

    std::string GetDisplayName() override;
    std::uint32_t GetType() override;
    bool IsDefault() const override { return false; }
    boost::intrusive_ptr<Proc::IFormatCodecAudio> GetFormat() override { return format; }
    const ChannelLayoutDescription& GetChannelLayoutDescription() override;

private:
    BenchAudioSettings() = default;
    RefCountImpl refCount;
    boost::intrusive_ptr<Proc::IFormatCodecAudio> format;
    int channels = 0;
};

constexpr std::int64_t kNoPts = INT64_MIN;

// The capture input's timestamp of a video frame in frame periods (the emulated input stamps in
// its frame rate's time base); none for audio.
inline std::int64_t SourcePts(const Proc::IDataVideo& data)
{
    const AVFrame* frame = data.GetFrame();
    return frame && frame->pts != AV_NOPTS_VALUE ? frame->pts : kNoPts;
}
inline std::int64_t SourcePts(const Proc::IDataAudio&)
{
    return kNoPts;
}
inline const std::uint8_t* FirstBytes(const Proc::IDataVideo& data)
{
    return data.GetData(0);
}
inline const std::uint8_t* FirstBytes(const Proc::IDataAudio& data)
{
    return data.GetData();
}

// A consumer that keeps nothing: it counts what it gets and notes the arrival of the first and
// the last data object, and the gaps in the frames' own timestamps. Any thread.
template <class Stream>
class CountingSink : public virtual Stream {
public:
    typedef typename Stream::DataType Data;
    typedef typename Stream::FormatType Format;
    typedef std::chrono::steady_clock Clock;

    static boost::intrusive_ptr<CountingSink> Create() { return new CountingSink(); }
    QUENDA_IMPLEMENT_REFCOUNT(refCount)

    void PushData(const boost::intrusive_ptr<Data>& data) override
    {
        const Clock::time_point now = Clock::now();
        const std::int64_t pts = SourcePts(*data);
        const std::uint8_t* bytes = FirstBytes(*data);
        const std::lock_guard<std::mutex> lock(mutex);
        lastBytes = bytes;
        if (count == 0) {
            first = now;
            pusherClockKnown = pthread_getcpuclockid(pthread_self(), &pusherClock) == 0;
        }
        if (windowEnd == Clock::time_point() || now < windowEnd) {
            ++inWindow;
            // The input's own timestamps step by one frame; a larger step is a frame lost.
            if (pts != kNoPts && lastPts != kNoPts && pts - lastPts > 1)
                gaps += std::uint64_t(pts - lastPts - 1);
            if (firstPts == kNoPts)
                firstPts = pts;
            lastPts = pts;
        }
        ++count;
        changed.notify_all();
    }
    boost::intrusive_ptr<Format> GetFormat() const override { return nullptr; }
    bool IsStreamStopped() const override { return false; }
    void SetFormat(const boost::intrusive_ptr<Format>&) override {}
    void StopStream() override {}

    // Waits for the first data object; false when none came within limit.
    bool WaitForFirst(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] { return count > 0; });
    }
    Clock::time_point First() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return first;
    }
    // From now on, only data that arrives before end counts in InWindow.
    void CloseWindowAt(Clock::time_point end)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        windowEnd = end;
    }
    std::uint64_t InWindow() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return inWindow;
    }
    // Frames missing between those counted in the window, by the input's timestamps.
    std::uint64_t Gaps() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return gaps;
    }
    // Frames the input stamped from the first to the last counted in the window.
    std::uint64_t Stamped() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return firstPts == kNoPts ? 0 : std::uint64_t(lastPts - firstPts + 1);
    }
    // Where the last data object's (first plane of) bytes are.
    const std::uint8_t* LastBytes() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return lastBytes;
    }
    // CPU seconds so far of the thread that pushed the first data object (the session's worker:
    // it reads, decodes, converts and pushes; the emulated devices make their packets on threads
    // of their own); negative when unknown. Only while that thread runs: its clock ends with it.
    double PusherCpuSeconds() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        timespec now{};
        if (!pusherClockKnown || clock_gettime(pusherClock, &now) != 0)
            return -1;
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    }
    std::uint64_t Count() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return count;
    }

private:
    CountingSink() = default;
    RefCountImpl refCount;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t count = 0;
    std::uint64_t inWindow = 0;
    std::uint64_t gaps = 0;
    const std::uint8_t* lastBytes = nullptr;
    std::int64_t firstPts = kNoPts;
    std::int64_t lastPts = kNoPts;
    Clock::time_point first;
    Clock::time_point windowEnd;
    clockid_t pusherClock{};
    bool pusherClockKnown = false;
};

typedef CountingSink<Kestrix::IStreamVideo> CountingVideoSink;
typedef CountingSink<Kestrix::IStreamAudio> CountingAudioSink;

} // namespace Bench
} // namespace Quenda
