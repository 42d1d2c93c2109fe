// A whole capture through the emulated input: 10 s at 1920x1080, 30 fps, with 48 kHz stereo,
// delivered into one consumer per stream, beside what the emulated source costs alone; from a
// raw camera and from one that sends MJPEG.

#include "support/BenchRegistry.h"
#include "support/BenchSession.h"
#include "support/ChildProcess.h"

#include "Emulation/CaptureInputRequest.h"
#include "Platform/CaptureInput.h"

#include <benchmark/benchmark.h>
#include <glog/logging.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <fstream>
#include <sstream>
#include <thread>

namespace Quenda {
namespace Bench {

namespace {

constexpr double kCaptureSeconds = 10.0;
constexpr double kAudioPacketSeconds = 0.040;
// Long enough for any start-up to end; the session's own limit is 5 s.
constexpr std::chrono::seconds kFirstDataLimit(10);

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

// The same source graph read in this process through FFmpeg's lavfi input, with nothing done
// to the packets: what generating the source costs, apart from the session's own work. Per
// second of media (10 s of video frames from the first on), for the whole process: lavfi's graph
// may hand slices to threads of its own, and nothing else runs meanwhile. Counted by the media,
// not the clock: the graph may or may not pace itself in real time.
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
    const long long wanted = (long long)(kCaptureSeconds * kFramesPerSecond);
    long long frames = 0;
    double cpuAtFirst = 0;
    while (frames <= wanted && av_read_frame(context, packet) >= 0) {
        const bool video = packet->stream_index >= 0 && unsigned(packet->stream_index) < context->nb_streams
            && context->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        av_packet_unref(packet);
        if (!video)
            continue;
        if (frames++ == 0)
            cpuAtFirst = CpuSeconds();
    }
    const double cpu = CpuSeconds() - cpuAtFirst;
    av_packet_free(&packet);
    avformat_close_input(&context);
    if (frames <= wanted) {
        failure = "the source graph delivered too little";
        return 0;
    }
    return cpu / (double(wanted) / kFramesPerSecond);
}

void CaptureEndToEnd(benchmark::State& state, const GUID& subtype)
{
    const BenchDevices devices(subtype);
    for (auto _ : state) {
        const double residentBefore = ResidentMiB();
        const boost::intrusive_ptr<CountingVideoSink> videoSink = CountingVideoSink::Create();
        const boost::intrusive_ptr<CountingAudioSink> audioSink = CountingAudioSink::Create();
        SessionObserver observer(videoSink, audioSink);
        const boost::intrusive_ptr<Kestrix::ICaptureSession> session = devices.MakeSession();
        if (!session) {
            state.SkipWithError("the device monitor did not list the bench devices with their settings");
            return;
        }
        session->Start(&observer);
        if (!observer.started || !videoSink->WaitForFirst(kFirstDataLimit)) {
            session->Stop();
            state.SkipWithError("the session delivered no video");
            return;
        }
        const double cpuAtFirst = CpuSeconds();
        const double workerAtFirst = videoSink->PusherCpuSeconds();
        const Clock::time_point first = videoSink->First();
        // Half a frame short of 10 s, so the frame due right at the end is not counted by chance.
        const Clock::time_point end = first
            + std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(kCaptureSeconds - 0.5 / kFramesPerSecond));
        videoSink->CloseWindowAt(end);
        audioSink->CloseWindowAt(end);
        std::this_thread::sleep_until(end);
        const double cpu = CpuSeconds() - cpuAtFirst;
        const double workerAtEnd = videoSink->PusherCpuSeconds();
        const double wall = std::chrono::duration<double>(Clock::now() - first).count();
        const double resident = ResidentMiB();
        session->Stop();
        // What the session's worker costs on a real machine too; the devices' own threads, where
        // the emulated camera draws and encodes its frames, are left out by the thread's clock.
        if (workerAtFirst >= 0 && workerAtEnd >= workerAtFirst)
            state.counters["worker_cpu_per_s"] = (workerAtEnd - workerAtFirst) / wall;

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

        // The source of JPEG packets also encodes them, which no graph read alone shows: its
        // share comes from the per-frame figures only.
        if (subtype == MEDIASUBTYPE_MJPG)
            continue;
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

} // namespace

void RegisterCaptureBenchmarks()
{
    Once(benchmark::RegisterBenchmark("capture/1920x1080@30+48k-stereo/10s",
             [](benchmark::State& state) { CaptureEndToEnd(state, MEDIASUBTYPE_YUY2); }))
        ->UseRealTime();
    Once(benchmark::RegisterBenchmark("capture-mjpeg/1920x1080@30+48k-stereo/10s",
             [](benchmark::State& state) { CaptureEndToEnd(state, MEDIASUBTYPE_MJPG); }))
        ->UseRealTime();
}

} // namespace Bench
} // namespace Quenda
