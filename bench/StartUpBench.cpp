// The start-up of a capture session over the emulated input: Start to OnSessionStarted, against
// the arrival of the first frame from the input, over 20 sessions.

#include "support/BenchRegistry.h"
#include "support/BenchSession.h"

#include <benchmark/benchmark.h>
#include <glog/logging.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace Quenda {
namespace Bench {

namespace {

constexpr int kStartUps = 20;
// Verbosity at which the session traces every packet, so the first one can be timed.
constexpr int kPacketTraceLevel = 4000;

// Notes when the session's worker got the first packet of each stream from the input: the
// worker traces "Preparing ... frame processor..." right after each read until its stream is
// prepared.
class FirstPacketListener : public google::LogSink {
public:
    FirstPacketListener() : previousVerbosity(FLAGS_v)
    {
        FLAGS_v = kPacketTraceLevel;
        google::AddLogSink(this);
    }
    ~FirstPacketListener() override
    {
        google::RemoveLogSink(this);
        FLAGS_v = previousVerbosity;
    }
    void send(google::LogSeverity, const char*, const char*, int, const struct ::tm*, const char* message,
        size_t length) override
    {
        const std::string text(message, length);
        const bool isVideo = text == "Preparing video frame processor...";
        if (!isVideo && text != "Preparing audio frame processor...")
            return;
        const Clock::time_point now = Clock::now();
        const std::lock_guard<std::mutex> lock(mutex);
        Clock::time_point& first = isVideo ? firstVideo : firstAudio;
        if (first == Clock::time_point())
            first = now;
    }
    void Reset()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        firstVideo = firstAudio = Clock::time_point();
    }
    Clock::time_point FirstVideo()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return firstVideo;
    }
    Clock::time_point FirstAudio()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return firstAudio;
    }

private:
    int previousVerbosity;
    std::mutex mutex;
    Clock::time_point firstVideo;
    Clock::time_point firstAudio;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void StartUp(benchmark::State& state)
{
    const BenchDevices devices;
    std::vector<double> started;
    std::vector<double> firstFrame;
    std::vector<double> firstVideo;
    std::vector<double> firstAudio;
    std::vector<double> afterFirst;
    std::vector<double> afterLast;
    for (auto _ : state) {
        FirstPacketListener listener;
        for (int run = 0; run < kStartUps; ++run) {
            const boost::intrusive_ptr<Kestrix::ICaptureSession> session = devices.MakeSession();
            if (!session) {
                state.SkipWithError("the device monitor did not list the bench devices with their settings");
                return;
            }
            SessionObserver observer(nullptr, nullptr);
            listener.Reset();
            const Clock::time_point begin = Clock::now();
            session->Start(&observer);
            const Clock::time_point video = listener.FirstVideo();
            const Clock::time_point audio = listener.FirstAudio();
            session->Stop();
            if (!observer.started || video == Clock::time_point() || audio == Clock::time_point()) {
                state.SkipWithError("a session did not start");
                return;
            }
            started.push_back(Milliseconds(observer.startedAt - begin));
            const Clock::time_point first = std::min(video, audio);
            firstFrame.push_back(Milliseconds(first - begin));
            firstVideo.push_back(Milliseconds(video - begin));
            firstAudio.push_back(Milliseconds(audio - begin));
            afterFirst.push_back(Milliseconds(observer.startedAt - first));
            afterLast.push_back(Milliseconds(observer.startedAt - std::max(video, audio)));
        }
    }
    state.counters["started_ms"] = Median(started);
    state.counters["first_frame_ms"] = Median(firstFrame);
    state.counters["first_video_ms"] = Median(firstVideo);
    state.counters["first_audio_ms"] = Median(firstAudio);
    state.counters["after_first_ms"] = Median(afterFirst);
    state.counters["after_last_ms"] = Median(afterLast);
    state.counters["after_first_max_ms"] = *std::max_element(afterFirst.begin(), afterFirst.end());
}

} // namespace

void RegisterStartUpBenchmarks()
{
    Once(benchmark::RegisterBenchmark("startup/1920x1080@30+48k-stereo/median20", &StartUp))->UseRealTime();
}

} // namespace Bench
} // namespace Quenda
