// The plug-in's share of a recording by profile attribution: kestrix-capture records 1080p30
// from the raw camera under perf, sampling every thread on the kernel's CPU clock, and the
// samples are summed by the library they fell in; samples over the sampling rate are CPU seconds.
// Hardware counters (instructions) are not available in this virtual machine, and an
// instruction-counting profiler (callgrind, about 50 times slower) cannot keep a real-time
// recording fed: the tool ends it as stalled after a few frames, leaving mostly start-up.

#include "support/BenchPaths.h"
#include "support/BenchRegistry.h"
#include "support/ChildProcess.h"
#include "support/PerfProfile.h"
#include "support/ScratchFolder.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace Quenda {
namespace Bench {

namespace {

// Long enough that start-up (loading, linking, the first frames) is a small part and that a
// share of 1 % of a core gets about a hundred samples.
constexpr double kProfiledSeconds = 10.0;
constexpr int kSamplesPerSecond = 999;

// Which part of the process a library belongs to.
std::string PartOf(const std::string& object)
{
    const std::string name = object.substr(object.find_last_of('/') + 1);
    if (name.rfind("libkestrix_dshow", 0) == 0)
        return "plugin";
    if (name.rfind("libkestrix_host", 0) == 0)
        return "host";
    if (name.rfind("libyuv", 0) == 0)
        return "libyuv";
    if (name.rfind("libkestrix_platform", 0) == 0 || name.rfind("libavfilter", 0) == 0
        || name.rfind("libswscale", 0) == 0)
        return "source";
    if (name.rfind("libavcodec", 0) == 0)
        return "codecs";
    if (name.rfind("ld-linux", 0) == 0)
        return "loader";
    return "other";
}

void ProfiledRecording(benchmark::State& state, const std::string& camera)
{
    ScratchFolder folder;
    if (!folder.Ok()) {
        for (auto _ : state) {
        }
        state.SkipWithError("no scratch folder in TMPDIR (or /tmp)");
        return;
    }
    const std::string samples = folder.File("perf.data");
    const std::string output = folder.File("profiled.mkv");
    for (auto _ : state) {
        const PerfProfile profile = ProfileRun({CaptureToolPath(), "--profile", RecordingProfilePath(), "record",
                                                   "--output", output, "--seconds", std::to_string(kProfiledSeconds),
                                                   "--video", camera, "--video-format", "1920x1080@30",
                                                   "--audio", "Bench microphone"},
            kSamplesPerSecond, samples);
        if (!profile.ok) {
            state.SkipWithError(profile.failure.c_str());
            return;
        }
        std::map<std::string, double> parts;
        for (const auto& object : profile.samplesByObject)
            parts[PartOf(object.first)] += object.second;
        // CPU seconds per second of the run, by part.
        const double wall = profile.run.wallSeconds;
        for (const auto& part : parts)
            state.counters[part.first + "_cores"] = part.second / kSamplesPerSecond / wall;
        state.counters["samples"] = profile.samples;
        state.counters["cores"] = profile.samples / kSamplesPerSecond / wall;
        state.counters["process_cores"] = profile.run.cpuSeconds / wall;
    }
}

} // namespace

void RegisterProfileShareBenchmarks()
{
    Once(benchmark::RegisterBenchmark("share/kestrix-capture/1920x1080@30",
             [](benchmark::State& state) { ProfiledRecording(state, "Bench raw camera"); }))
        ->UseRealTime();
    // The MJPEG camera as webcams are recorded: the converter's range pass inside a real
    // recording, beside the decoder and the writer.
    Once(benchmark::RegisterBenchmark("share/kestrix-capture-mjpeg/1920x1080@30",
             [](benchmark::State& state) { ProfiledRecording(state, "Bench MJPEG camera"); }))
        ->UseRealTime();
}

} // namespace Bench
} // namespace Quenda
