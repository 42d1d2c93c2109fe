// The start-up of a capture session over the emulated input as a user waits for it: Start to the
// first frame at the consumer, in its parts (opening the input, the first packets of both
// streams, the pause before capture, the first push), median of 20 sessions.

#include "support/BenchRegistry.h"
#include "support/BenchSession.h"

#include <benchmark/benchmark.h>
#include <glog/logging.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace Quenda {
namespace Bench {

namespace {

constexpr int kStartUps = 20;
// Verbosity at which the session traces every packet, so the first one can be timed.
constexpr int kPacketTraceLevel = 4000;
// Far beyond any start-up; the session's own limit is 5 s.
constexpr std::chrono::seconds kFirstPushLimit(10);

// Notes when the session's worker reached each step of its start-up, by its progress lines: the
// input's opening, the first packet of each stream (it traces "Preparing ... frame
// processor..." right after each read until its stream is prepared), the end of configuring, and
// the end of the pause before capture.
class StartUpListener : public google::LogSink {
public:
    enum Mark { OpenBegin, Opened, FirstVideo, FirstAudio, Configured, Processing, MarkCount };

    StartUpListener() : previousVerbosity(FLAGS_v)
    {
        FLAGS_v = kPacketTraceLevel;
        google::AddLogSink(this);
    }
    ~StartUpListener() override
    {
        google::RemoveLogSink(this);
        FLAGS_v = previousVerbosity;
    }
    void send(google::LogSeverity, const char*, const char*, int, const struct ::tm*, const char* message,
        size_t length) override
    {
        const std::string text(message, length);
        Mark mark = MarkCount;
        if (text.rfind("Trying to open input: ", 0) == 0)
            mark = OpenBegin;
        else if (text == "Input opened")
            mark = Opened;
        else if (text == "Preparing video frame processor...")
            mark = FirstVideo;
        else if (text == "Preparing audio frame processor...")
            mark = FirstAudio;
        else if (text == "Stream configuring done")
            mark = Configured;
        else if (text == "Stream processing started")
            mark = Processing;
        if (mark == MarkCount)
            return;
        const Clock::time_point now = Clock::now();
        const std::lock_guard<std::mutex> lock(mutex);
        if (marks[mark] == Clock::time_point())
            marks[mark] = now;
    }
    void Reset()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (Clock::time_point& mark : marks)
            mark = Clock::time_point();
    }
    Clock::time_point At(Mark mark)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return marks[mark];
    }

private:
    int previousVerbosity;
    std::mutex mutex;
    Clock::time_point marks[MarkCount];
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void StartUp(benchmark::State& state)
{
    const BenchDevices devices;
    std::map<std::string, std::vector<double>> parts;
    for (auto _ : state) {
        StartUpListener listener;
        for (int run = 0; run < kStartUps; ++run) {
            const boost::intrusive_ptr<Kestrix::ICaptureSession> session = devices.MakeSession();
            if (!session) {
                state.SkipWithError("the device monitor did not list the bench devices with their settings");
                return;
            }
            const boost::intrusive_ptr<CountingVideoSink> videoSink = CountingVideoSink::Create();
            const boost::intrusive_ptr<CountingAudioSink> audioSink = CountingAudioSink::Create();
            SessionObserver observer(videoSink, audioSink);
            listener.Reset();
            const Clock::time_point begin = Clock::now();
            session->Start(&observer);
            const bool delivered = observer.started && videoSink->WaitForFirst(kFirstPushLimit);
            session->Stop();
            typedef StartUpListener L;
            const Clock::time_point openBegin = listener.At(L::OpenBegin);
            const Clock::time_point opened = listener.At(L::Opened);
            const Clock::time_point video = listener.At(L::FirstVideo);
            const Clock::time_point audio = listener.At(L::FirstAudio);
            const Clock::time_point configured = listener.At(L::Configured);
            const Clock::time_point processing = listener.At(L::Processing);
            if (!delivered || openBegin == Clock::time_point() || opened == Clock::time_point()
                || video == Clock::time_point() || audio == Clock::time_point() || configured == Clock::time_point()
                || processing == Clock::time_point()) {
                state.SkipWithError("a session did not start and deliver");
                return;
            }
            const Clock::time_point consumer = videoSink->First();
            parts["consumer_ms"].push_back(Milliseconds(consumer - begin));
            parts["before_open_ms"].push_back(Milliseconds(openBegin - begin));
            parts["open_ms"].push_back(Milliseconds(opened - openBegin));
            parts["first_packets_ms"].push_back(Milliseconds(configured - opened));
            parts["first_video_ms"].push_back(Milliseconds(video - opened));
            parts["first_audio_ms"].push_back(Milliseconds(audio - opened));
            parts["pause_ms"].push_back(Milliseconds(processing - configured));
            parts["first_push_ms"].push_back(Milliseconds(consumer - processing));
            parts["started_ms"].push_back(Milliseconds(observer.startedAt - begin));
        }
    }
    for (const auto& part : parts)
        state.counters[part.first] = Median(part.second);
    const std::vector<double>& total = parts["consumer_ms"];
    state.counters["consumer_min_ms"] = *std::min_element(total.begin(), total.end());
    state.counters["consumer_max_ms"] = *std::max_element(total.begin(), total.end());
}

} // namespace

void RegisterStartUpBenchmarks()
{
    Once(benchmark::RegisterBenchmark("startup/1920x1080@30+48k-stereo/median20", &StartUp))->UseRealTime();
}

} // namespace Bench
} // namespace Quenda
