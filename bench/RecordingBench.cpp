// Recording as a user runs it: kestrix-capture records 10 s from the emulated machine into its
// Matroska file (FFV1 video, PCM audio), at 1080p60, 1080p30 and 4K30 from a raw camera and at
// 1080p30 from one sending MJPEG; beside the raw ones the ffmpeg tool
// recording the same source graph into the same kind of file. Each run is a process of its own:
// its CPU and peak memory are the kernel's accounting, its frames those in the file it wrote.

#include "support/BenchPaths.h"
#include "support/BenchRegistry.h"
#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace Quenda {
namespace Bench {

namespace {

constexpr double kRecordSeconds = 10.0;

struct Recording {
    FrameSize size;
    int rate;
    // The rate as asked for on the command line.
    const char* offered;
};

const Recording kRecordings[] = {
    {{1920, 1080}, 60, "60"}, {{1920, 1080}, 30, "30"}, {{3840, 2160}, 30, "30"}};

// The tool's writer takes slices by frame size (more for larger frames, so that FFV1 spreads over
// cores); the ffmpeg tool is given the same.
int SlicesFor(const FrameSize& size)
{
    const long pixels = long(size.width) * size.height;
    return pixels <= 640L * 480 ? 4 : pixels <= 1280L * 720 ? 6 : pixels <= 1920L * 1080 ? 16 : 24;
}

// Video frames in a file, by ffprobe; -1 when it cannot tell.
long long FramesInFile(const std::string& path)
{
    const ChildCost probe = RunChild({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
                                         "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", path},
        InputFeeder(), ChildOutput::Keep);
    if (!probe.ran)
        return -1;
    char* end = nullptr;
    const long long frames = std::strtoll(probe.standardOutput.c_str(), &end, 10);
    return end != probe.standardOutput.c_str() ? frames : -1;
}

// Seconds since local midnight, as glog stamps its lines.
double TimeOfDay(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    const double fraction =
        std::chrono::duration<double>(when - std::chrono::system_clock::from_time_t(seconds)).count();
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
}

// The time of day of the first log line that ends in message ("I20261223 12:34:56.789012 ..."), or
// a negative number.
double LogLineTime(const std::string& log, const std::string& message)
{
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() < message.size() + 26 || line.compare(line.size() - message.size(), message.size(), message) != 0)
            continue;
        int hours = 0;
        int minutes = 0;
        double seconds = 0;
        if (std::sscanf(line.c_str() + 1, "%*8d %d:%d:%lf", &hours, &minutes, &seconds) == 3)
            return hours * 3600.0 + minutes * 60.0 + seconds;
    }
    return -1;
}

// What a failed run said last (the tool's error line).
std::string LastLine(const std::string& text)
{
    const std::size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos)
        return std::string();
    const std::size_t begin = text.rfind('\n', end);
    return text.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1) + 1);
}

double Since(double later, double earlier)
{
    double difference = later - earlier;
    if (difference < -43200)
        difference += 86400;
    return difference;
}

// Skips the benchmark, saying why, when the tool or a scratch folder is missing.
bool ToolReady(benchmark::State& state, const std::string& tool, const ScratchFolder& folder)
{
    if (access(tool.c_str(), X_OK) == 0 && folder.Ok())
        return true;
    for (auto _ : state) {
    }
    state.SkipWithError(("no " + tool + " or no scratch folder in TMPDIR (or /tmp)").c_str());
    return false;
}

// The tool's --video-format for a recording: the offered size at the offered rate.
std::string VideoFormat(const Recording& recording)
{
    return std::to_string(recording.size.width) + "x" + std::to_string(recording.size.height) + "@" + recording.offered;
}

// The tool's --json summary of a run; a run that did not happen skips the benchmark with the
// reason and the last line the tool wrote.
bool ToolSummary(benchmark::State& state, const ChildCost& run, QJsonObject& summary)
{
    if (!run.ran) {
        state.SkipWithError((run.failure + ": " + LastLine(run.standardError)).c_str());
        return false;
    }
    summary = QJsonDocument::fromJson(QByteArray::fromStdString(run.standardOutput)).object();
    return true;
}

void RecordWithTool(benchmark::State& state, const Recording& recording, const std::string& camera)
{
    const std::string tool = CaptureToolPath();
    ScratchFolder folder;
    if (!ToolReady(state, tool, folder))
        return;
    const std::string output = folder.File("kestrix.mkv");
    const std::string format = VideoFormat(recording);
    for (auto _ : state) {
        const ChildCost run = RunChild({tool, "--profile", RecordingProfilePath(), "-v", "30", "record", "--output",
                                           output, "--seconds", std::to_string(kRecordSeconds), "--video",
                                           camera, "--video-format", format, "--audio", "Bench microphone",
                                           "--json"},
            InputFeeder(), ChildOutput::Keep);
        QJsonObject summary;
        if (!ToolSummary(state, run, summary))
            return;
        const QJsonObject video = summary.value("video").toObject();
        const QJsonObject audio = summary.value("audio").toObject();
        state.counters["delivered"] = video.value("frames").toDouble();
        state.counters["written"] = double(FramesInFile(output));
        state.counters["nominal"] = kRecordSeconds * recording.rate;
        if (summary.contains("dropped"))
            state.counters["dropped"] = summary.value("dropped").toDouble();
        else if (video.contains("dropped") || audio.contains("dropped"))
            state.counters["dropped"] = video.value("dropped").toDouble() + audio.value("dropped").toDouble();
        state.counters["cpu_s"] = run.cpuSeconds;
        state.counters["wall_s"] = run.wallSeconds;
        state.counters["peak_rss_mib"] = double(run.peakResidentKb) / 1024.0;
        // The tool counts its seconds from the session's start; the recording should end that
        // long after it, and the process soon after.
        const double started = LogLineTime(run.standardError, "Session run");
        const double stopping = LogLineTime(run.standardError, "Session going down");
        const double exited = TimeOfDay(run.exitedAt);
        if (started >= 0) {
            state.counters["start_s"] = run.wallSeconds - Since(exited, started);
            state.counters["overrun_s"] = Since(exited, started) - kRecordSeconds;
        }
        if (stopping >= 0)
            state.counters["stop_to_exit_s"] = Since(exited, stopping);
    }
}

// The lossless encoders the tool offers at 4K30, on the clean pattern and under sensor-like
// noise: CPU, peak memory and what the file costs on disk.
void RecordCodec(benchmark::State& state, const std::string& codec, const std::string& camera)
{
    const std::string tool = CaptureToolPath();
    ScratchFolder folder;
    if (!ToolReady(state, tool, folder))
        return;
    const std::string output = folder.File("codec.mkv");
    for (auto _ : state) {
        const ChildCost run = RunChild({tool, "--profile", RecordingProfilePath(), "record", "--output", output,
                                           "--seconds", std::to_string(kRecordSeconds), "--video", camera,
                                           "--video-format", "3840x2160@30", "--audio", "Bench microphone",
                                           "--codec", codec, "--json"},
            InputFeeder(), ChildOutput::Keep);
        QJsonObject summary;
        if (!ToolSummary(state, run, summary))
            return;
        state.counters["written"] = double(FramesInFile(output));
        state.counters["dropped"] = summary.value("dropped").toDouble();
        state.counters["cpu_s"] = run.cpuSeconds;
        state.counters["peak_rss_mib"] = double(run.peakResidentKb) / 1024.0;
        std::FILE* file = std::fopen(output.c_str(), "rb");
        if (file != nullptr) {
            std::fseek(file, 0, SEEK_END);
            state.counters["file_mib"] = double(std::ftell(file)) / (1024.0 * 1024.0);
            std::fclose(file);
        }
    }
}

// The drop targets are held over ten runs, not one: how many of them dropped anything, the
// most dropped, and the spread of peak memory, with the load each ran under.
constexpr int kRepeatedRuns = 10;

double LoadAverage()
{
    double load = -1;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = -1;
        std::fclose(file);
    }
    return load;
}

void RecordRepeatedly(benchmark::State& state, const Recording& recording, const std::string& camera)
{
    const std::string tool = CaptureToolPath();
    ScratchFolder folder;
    if (!ToolReady(state, tool, folder))
        return;
    const std::string output = folder.File("repeated.mkv");
    const std::string format = VideoFormat(recording);
    for (auto _ : state) {
        int droppingRuns = 0;
        double mostDropped = 0;
        double leastWritten = 1e9;
        double leastRss = 1e9;
        double mostRss = 0;
        double leastLoad = 1e9;
        double mostLoad = 0;
        for (int i = 0; i < kRepeatedRuns; ++i) {
            const double load = LoadAverage();
            leastLoad = std::min(leastLoad, load);
            mostLoad = std::max(mostLoad, load);
            const ChildCost run = RunChild({tool, "--profile", RecordingProfilePath(), "record", "--output", output, "-y",
                                               "--seconds", std::to_string(kRecordSeconds), "--video", camera,
                                               "--video-format", format, "--audio", "Bench microphone", "--json"},
                InputFeeder(), ChildOutput::Keep);
            QJsonObject summary;
            if (!ToolSummary(state, run, summary))
                return;
            const double dropped = summary.value("dropped").toDouble();
            droppingRuns += dropped > 0 ? 1 : 0;
            mostDropped = std::max(mostDropped, dropped);
            leastWritten = std::min(leastWritten, double(FramesInFile(output)));
            const double rss = double(run.peakResidentKb) / 1024.0;
            leastRss = std::min(leastRss, rss);
            mostRss = std::max(mostRss, rss);
        }
        state.counters["runs"] = kRepeatedRuns;
        state.counters["dropping_runs"] = droppingRuns;
        state.counters["most_dropped"] = mostDropped;
        state.counters["least_written"] = leastWritten;
        state.counters["nominal"] = kRecordSeconds * recording.rate;
        state.counters["least_rss_mib"] = leastRss;
        state.counters["most_rss_mib"] = mostRss;
        state.counters["least_load"] = leastLoad;
        state.counters["most_load"] = mostLoad;
    }
}

void RecordWithFFmpeg(benchmark::State& state, const Recording& recording)
{
    ScratchFolder folder;
    if (!ToolAvailable("ffmpeg") || !folder.Ok()) {
        for (auto _ : state) {
        }
        state.SkipWithError("ffmpeg not installed (bash scripts/setup.sh bench) or no scratch folder in TMPDIR (or /tmp)");
        return;
    }
    const std::string output = folder.File("ffmpeg.mkv");
    // What the emulated machine gives the session for these devices: the pattern at the rate,
    // paced in real time, and the microphone's tone in 40 ms packets.
    std::ostringstream graph;
    graph << "testsrc2=size=" << recording.size.width << "x" << recording.size.height << ":rate=" << recording.rate
          << "/1,format=pix_fmts=yuyv422,realtime[out0];"
          << "sine=frequency=440:sample_rate=48000:samples_per_frame=1920,"
          << "aformat=sample_fmts=s16:channel_layouts=stereo,arealtime[out1]";
    for (auto _ : state) {
        // The tool writes the plug-in's yuv420p; the same here.
        const ChildCost run = RunChild({"ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-f",
            "lavfi", "-i", graph.str(), "-t", std::to_string(kRecordSeconds), "-pix_fmt", "yuv420p", "-c:v", "ffv1",
            "-level", "3", "-slices", std::to_string(SlicesFor(recording.size)), "-threads", "0", "-c:a", "pcm_s16le",
            "-f", "matroska", output});
        if (!run.ran) {
            state.SkipWithError(run.failure.c_str());
            return;
        }
        state.counters["written"] = double(FramesInFile(output));
        state.counters["nominal"] = kRecordSeconds * recording.rate;
        state.counters["cpu_s"] = run.cpuSeconds;
        state.counters["wall_s"] = run.wallSeconds;
        state.counters["peak_rss_mib"] = double(run.peakResidentKb) / 1024.0;
    }
}

} // namespace

std::string RecordingName(const std::string& who, const FrameSize& size, int rate)
{
    return "record/" + who + "/" + std::to_string(size.width) + "x" + std::to_string(size.height) + "@"
        + std::to_string(rate);
}

void RegisterRecordingBenchmarks()
{
    for (const Recording& recording : kRecordings) {
        Once(benchmark::RegisterBenchmark(RecordingName("kestrix-capture", recording.size, recording.rate).c_str(),
                 [recording](benchmark::State& state) { RecordWithTool(state, recording, "Bench raw camera"); }))
            ->UseRealTime();
        Once(benchmark::RegisterBenchmark(RecordingName("ffmpeg-tool", recording.size, recording.rate).c_str(),
                 [recording](benchmark::State& state) { RecordWithFFmpeg(state, recording); }))
            ->UseRealTime();
    }
    // What the built-in webcam gives at 1080p: the session decodes MJPEG while the writer encodes.
    const Recording jpeg{{1920, 1080}, 30, "30"};
    Once(benchmark::RegisterBenchmark(RecordingName("kestrix-capture-mjpeg", jpeg.size, jpeg.rate).c_str(),
             [jpeg](benchmark::State& state) { RecordWithTool(state, jpeg, "Bench MJPEG camera"); }))
        ->UseRealTime();
    for (const char* codec : {"ffv1", "ffvhuff", "utvideo"}) {
        for (const bool noisy : {false, true}) {
            const std::string name = std::string("codec/") + codec + (noisy ? "/noisy" : "/clean") + "/3840x2160@30";
            const std::string camera = noisy ? "Bench noisy camera" : "Bench raw camera";
            Once(benchmark::RegisterBenchmark(name.c_str(),
                     [codec, camera](benchmark::State& state) { RecordCodec(state, codec, camera); }))
                ->UseRealTime();
        }
    }
    const Recording uhd{{3840, 2160}, 30, "30"};
    Once(benchmark::RegisterBenchmark("repeated/kestrix-capture/3840x2160@30",
             [uhd](benchmark::State& state) { RecordRepeatedly(state, uhd, "Bench raw camera"); }))
        ->UseRealTime();
    const Recording jpeg60{{1920, 1080}, 60, "60"};
    Once(benchmark::RegisterBenchmark("repeated/kestrix-capture-mjpeg/1920x1080@60",
             [jpeg60](benchmark::State& state) { RecordRepeatedly(state, jpeg60, "Bench MJPEG camera"); }))
        ->UseRealTime();
}

} // namespace Bench
} // namespace Quenda
