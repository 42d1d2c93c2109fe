// The plug-in's share of a recording by profile attribution: kestrix-capture records 1080p30
// from the raw camera under perf, sampling every thread on the kernel's CPU clock, and the
// samples are summed by the library they fell in; samples over the sampling rate are CPU seconds.
// Hardware counters (instructions) are not available in this virtual machine, and an
// instruction-counting profiler (callgrind, about 50 times slower) cannot keep a real-time
// recording fed: the tool ends it as stalled after a few frames, leaving mostly start-up.

#include "support/BenchPaths.h"
#include "support/BenchRegistry.h"
#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <sstream>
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

// Samples by part, from perf report's table by library ("  12.34%   567  libfoo.so.1").
std::map<std::string, double> SamplesByPart(const std::string& report)
{
    std::map<std::string, double> parts;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string percent;
        std::string samples;
        std::string object;
        if (!(fields >> percent >> samples >> object) || percent.empty() || percent.back() != '%')
            continue;
        char* end = nullptr;
        const double count = std::strtod(samples.c_str(), &end);
        if (end == samples.c_str() || *end != '\0')
            continue;
        parts[PartOf(object)] += count;
    }
    return parts;
}

void ProfiledRecording(benchmark::State& state)
{
    const std::string tool = CaptureToolPath();
    ScratchFolder folder;
    if (!ToolAvailable("perf") || !folder.Ok()) {
        for (auto _ : state) {
        }
        state.SkipWithError("perf not installed (bash scripts/setup.sh bench) or no folder under /tmp");
        return;
    }
    const std::string samples = folder.File("perf.data");
    const std::string output = folder.File("profiled.mkv");
    for (auto _ : state) {
        const ChildCost run = RunChild({"perf", "record", "-q", "-e", "cpu-clock", "-F",
                                           std::to_string(kSamplesPerSecond), "-o", samples, "--", tool, "--profile",
                                           RecordingProfilePath(), "record", "--output", output, "--seconds",
                                           std::to_string(kProfiledSeconds), "--video", "Bench raw camera",
                                           "--video-format", "1920x1080@30", "--audio", "Bench microphone"},
            InputFeeder(), ChildOutput::Discard);
        if (!run.ran) {
            state.SkipWithError(("the profiled recording failed: " + run.failure).c_str());
            return;
        }
        const ChildCost report = RunChild(
            {"perf", "report", "-i", samples, "--stdio", "-q", "-n", "--sort", "dso"}, InputFeeder(), ChildOutput::Keep);
        if (!report.ran) {
            state.SkipWithError(("perf report failed: " + report.failure).c_str());
            return;
        }
        const std::map<std::string, double> parts = SamplesByPart(report.standardOutput);
        double total = 0;
        for (const auto& part : parts)
            total += part.second;
        if (total <= 0) {
            state.SkipWithError("the profile attributed no samples");
            return;
        }
        // CPU seconds per second of the run, by part.
        for (const auto& part : parts)
            state.counters[part.first + "_cores"] = part.second / kSamplesPerSecond / run.wallSeconds;
        state.counters["samples"] = total;
        state.counters["cores"] = total / kSamplesPerSecond / run.wallSeconds;
        state.counters["process_cores"] = run.cpuSeconds / run.wallSeconds;
    }
}

} // namespace

void RegisterProfileShareBenchmarks()
{
    Once(benchmark::RegisterBenchmark("share/kestrix-capture/1920x1080@30", &ProfiledRecording))->UseRealTime();
}

} // namespace Bench
} // namespace Quenda
