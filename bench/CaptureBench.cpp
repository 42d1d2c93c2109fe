// A whole capture through the emulated input: 10 s at 1920x1080, 30 fps, with 48 kHz stereo,
// delivered into one consumer per stream; and the start-up of such a session, Start to
// OnSessionStarted, against the first frame's arrival from the input.

#include "support/BenchCapture.h"
#include "support/BenchRegistry.h"
#include "support/ChildProcess.h"

#include "CaptureInterfaces/CaptureSessionInitializer.h"
#include "CaptureInterfaces/ICaptureSessionObserver.h"
#include "CaptureSession/CaptureSession.h"
#include "CaptureUtils/IStreamProvider.h"
#include "CaptureUtils/SteadyCaptureClock.h"
#include "Emulation/DeviceBuilders.h"
#include "Emulation/Machine.h"
#include "Platform/CaptureInput.h"
#include "Processing/ProcessorFactory.h"

#include <benchmark/benchmark.h>
#include <glog/logging.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/resource.h>

namespace Quenda {
namespace Bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFramesPerSecond = 30;
constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;
constexpr double kCaptureSeconds = 10.0;
constexpr double kAudioPacketSeconds = 0.040;
constexpr int kStartUps = 20;
// Long enough for any start-up to end; the session's own limit is 5 s.
constexpr std::chrono::seconds kFirstDataLimit(10);
// Verbosity at which the session traces every packet, so the first one can be timed.
constexpr int kPacketTraceLevel = 4000;

const std::string kCameraId = "@device:pnp:kestrix-bench-camera";
const std::string kMicrophoneId = "@device:cm:kestrix-bench-microphone";

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            std::istringstream fields(line.substr(6));
            double kb = 0;
            fields >> kb;
            return kb / 1024.0;
        }
    }
    return 0;
}

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// A camera and a microphone of the emulated machine, each offering exactly the format the
// session asks for; gone again at the end.
class BenchDevices {
public:
    BenchDevices()
    {
        Emulation::Device camera = Emulation::MakeDevice(Emulation::Category::Video, "Bench camera", kCameraId,
            {Emulation::CapturePin(Emulation::RecordKind::Video,
                {Emulation::VideoCapability(kWidth, kHeight, 10000000 / kFramesPerSecond, 10000000 / kFramesPerSecond)})});
        // The cheapest of the emulated patterns that still varies across the frame: what the
        // pattern generator costs is measured apart anyway.
        camera.input.pattern = Emulation::VideoPattern::SmpteBars;
        cameraId = Emulation::Machine::Instance().AddDevice(camera);
        microphoneId = Emulation::Machine::Instance().AddDevice(Emulation::MakeDevice(Emulation::Category::Audio,
            "Bench microphone", kMicrophoneId,
            {Emulation::CapturePin(
                Emulation::RecordKind::Audio, {Emulation::AudioCapability(kChannels, kSampleRate, 16)})}));
    }
    ~BenchDevices()
    {
        Emulation::Machine::Instance().RemoveDevice(cameraId);
        Emulation::Machine::Instance().RemoveDevice(microphoneId);
    }
    BenchDevices(const BenchDevices&) = delete;
    BenchDevices& operator=(const BenchDevices&) = delete;

private:
    Emulation::DeviceId cameraId = 0;
    Emulation::DeviceId microphoneId = 0;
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

boost::intrusive_ptr<Kestrix::ICaptureSession> MakeSession()
{
    const boost::intrusive_ptr<BenchVideoSettings> video = BenchVideoSettings::Create(kWidth, kHeight, kFramesPerSecond);
    const boost::intrusive_ptr<BenchAudioSettings> audio = BenchAudioSettings::Create(kChannels, kSampleRate);
    const Kestrix::CaptureUnits units = {
        {BenchDevice::Create(Kestrix::CaptureType::CAPTURE_TYPE_VIDEO, "Bench camera", kCameraId, video), video},
        {BenchDevice::Create(Kestrix::CaptureType::CAPTURE_TYPE_AUDIO, "Bench microphone", kMicrophoneId, audio), audio},
    };
    const boost::intrusive_ptr<Proc::IProcessorFactory> factory = Proc::ProcessorFactory::Create();
    return new Kestrix::DShow::CaptureSession(
        Kestrix::CaptureSessionInitializer{units, factory, Kestrix::SteadyCaptureClock::Create()});
}

// What the emulated input's source graph costs alone: the ffmpeg tool reading the same graph
// into the null muxer, per second of media, its start-up taken out by a short run.
double SourceCpuPerSecond(const std::string& graph, std::string& failure)
{
    const auto run = [&graph](const std::string& seconds) {
        return RunChild({"ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-f", "lavfi", "-i",
            graph, "-t", seconds, "-f", "null", "-"});
    };
    constexpr double kShortSeconds = 0.5;
    const ChildCost whole = run(std::to_string(kCaptureSeconds));
    const ChildCost brief = run(std::to_string(kShortSeconds));
    if (!whole.ran || !brief.ran) {
        failure = whole.ran ? brief.failure : whole.failure;
        return 0;
    }
    return (whole.cpuSeconds - brief.cpuSeconds) / (kCaptureSeconds - kShortSeconds);
}

// The same source read in this process, through the same lavfi input as the session's, with
// nothing done to the packets: what the session's worker spends inside av_read_frame. Per
// second of steady reading (from the first packet on), for the whole process: lavfi's graph
// may hand slices to threads of its own, and nothing else runs meanwhile.
double InProcessSourceCpuPerSecond(const std::string& graph, std::string& failure)
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "graph", graph.c_str(), 0);
    AVFormatContext* context = nullptr;
    const int opened = avformat_open_input(&context, "kestrix-bench", av_find_input_format("lavfi"), &options);
    av_dict_free(&options);
    if (opened < 0) {
        failure = "lavfi refused the source graph";
        return 0;
    }
    AVPacket* packet = av_packet_alloc();
    bool first = true;
    double cpuAtFirst = 0;
    Clock::time_point begin;
    Clock::time_point end;
    while (av_read_frame(context, packet) >= 0) {
        av_packet_unref(packet);
        const Clock::time_point now = Clock::now();
        if (first) {
            first = false;
            cpuAtFirst = CpuSeconds();
            begin = now;
            end = begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kCaptureSeconds));
        } else if (now >= end) {
            break;
        }
    }
    const double cpu = CpuSeconds() - cpuAtFirst;
    const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
    av_packet_free(&packet);
    avformat_close_input(&context);
    if (first || wall <= 0) {
        failure = "the source graph delivered nothing";
        return 0;
    }
    return cpu / wall;
}

void CaptureEndToEnd(benchmark::State& state)
{
    const BenchDevices devices;
    for (auto _ : state) {
        const double residentBefore = ResidentMiB();
        const boost::intrusive_ptr<CountingVideoSink> videoSink = CountingVideoSink::Create();
        const boost::intrusive_ptr<CountingAudioSink> audioSink = CountingAudioSink::Create();
        SessionObserver observer(videoSink, audioSink);
        const boost::intrusive_ptr<Kestrix::ICaptureSession> session = MakeSession();
        session->Start(&observer);
        if (!observer.started || !videoSink->WaitForFirst(kFirstDataLimit)) {
            session->Stop();
            state.SkipWithError("the session delivered no video");
            return;
        }
        const double cpuAtFirst = CpuSeconds();
        const Clock::time_point first = videoSink->First();
        // Half a frame short of 10 s, so the frame due right at the end is not counted by chance.
        const Clock::time_point end = first
            + std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(kCaptureSeconds - 0.5 / kFramesPerSecond));
        videoSink->CloseWindowAt(end);
        audioSink->CloseWindowAt(end);
        std::this_thread::sleep_until(end);
        const double cpu = CpuSeconds() - cpuAtFirst;
        const double wall = std::chrono::duration<double>(Clock::now() - first).count();
        const double resident = ResidentMiB();
        session->Stop();

        state.counters["delivered"] = double(videoSink->InWindow());
        // What the input stamped over the window; the nominal count beside it shows how far
        // delivery kept up with the device's rate.
        state.counters["expected"] = double(videoSink->Stamped());
        state.counters["nominal"] = kCaptureSeconds * kFramesPerSecond;
        state.counters["gaps"] = double(videoSink->Gaps());
        state.counters["audio_delivered"] = double(audioSink->InWindow());
        state.counters["audio_expected"] = kCaptureSeconds / kAudioPacketSeconds;
        state.counters["cpu_per_s"] = cpu / wall;
        state.counters["rss_mib"] = resident;
        state.counters["rss_growth_mib"] = resident - residentBefore;

        const std::string graph = Emulation::LastCaptureInputRequest().graph;
        std::string readFailure;
        const double read = InProcessSourceCpuPerSecond(graph, readFailure);
        if (readFailure.empty()) {
            state.counters["source_read_cpu_per_s"] = read;
            state.counters["plugin_read_cpu_per_s"] = cpu / wall - read;
        } else {
            LOG(WARNING) << "emulated source not read alone: " << readFailure;
        }

        std::string failure;
        const double source = ToolAvailable("ffmpeg")
            ? SourceCpuPerSecond(graph, failure)
            : (failure = "ffmpeg not installed", 0.0);
        if (failure.empty()) {
            state.counters["source_cpu_per_s"] = source;
            state.counters["plugin_cpu_per_s"] = cpu / wall - source;
        } else {
            LOG(WARNING) << "emulated source not measured: " << failure;
        }
    }
}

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
            const boost::intrusive_ptr<Kestrix::ICaptureSession> session = MakeSession();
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

void RegisterCaptureBenchmarks()
{
    Once(benchmark::RegisterBenchmark("capture/1920x1080@30+48k-stereo/10s", &CaptureEndToEnd))->UseRealTime();
    Once(benchmark::RegisterBenchmark("startup/1920x1080@30+48k-stereo/median20", &StartUp))->UseRealTime();
}

} // namespace Bench
} // namespace Quenda
