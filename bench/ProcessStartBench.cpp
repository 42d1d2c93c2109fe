// What a user waits for when running the tool once: `kestrix-capture devices` as a process,
// beside the ffmpeg tool's shortest useful run over lavfi (one frame), and what of it is only
// loading and linking (`kestrix-capture --version`, which loads every library and does nothing).

#include "support/BenchPaths.h"
#include "support/BenchRegistry.h"
#include "support/ChildProcess.h"
#include "support/PerfProfile.h"
#include "support/ScratchFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace Quenda {
namespace Bench {

namespace {

// A run of about 60 ms gets a few hundred samples.
constexpr int kSamplesPerSecond = 10000;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Shared libraries the dynamic loader maps for the program (what ldd lists).
double LinkedLibraries(const std::string& program)
{
    const ChildCost listing =
        RunChild({"env", "LD_TRACE_LOADED_OBJECTS=1", program}, InputFeeder(), ChildOutput::Keep);
    if (!listing.ran)
        return -1;
    std::istringstream lines(listing.standardOutput);
    std::string line;
    double count = 0;
    while (std::getline(lines, line))
        count += line.find("=>") != std::string::npos || line.find("ld-linux") != std::string::npos ? 1 : 0;
    return count;
}

void ProcessRun(benchmark::State& state, const std::vector<std::string>& command)
{
    if (!ToolAvailable(command[0]) && access(command[0].c_str(), X_OK) != 0) {
        for (auto _ : state) {
        }
        state.SkipWithError((command[0] + " not found").c_str());
        return;
    }
    std::vector<double> cpu;
    std::vector<double> wall;
    for (auto _ : state) {
        // One run first so that every measured one finds the libraries in the page cache.
        RunChild(command);
        for (int run = 0; run < kRuns; ++run) {
            const ChildCost cost = RunChild(command);
            if (!cost.ran) {
                state.SkipWithError(cost.failure.c_str());
                return;
            }
            cpu.push_back(cost.cpuSeconds * 1000.0);
            wall.push_back(cost.wallSeconds * 1000.0);
        }
    }
    state.counters["cpu_ms"] = Median(cpu);
    state.counters["cpu_min_ms"] = *std::min_element(cpu.begin(), cpu.end());
    state.counters["cpu_max_ms"] = *std::max_element(cpu.begin(), cpu.end());
    state.counters["wall_ms"] = Median(wall);
    state.counters["libraries"] = LinkedLibraries(command[0] == "ffmpeg" ? "/usr/bin/ffmpeg" : command[0]);
    // Where one run's CPU goes: the dynamic loader (symbol lookup and relocation) and the kernel
    // (mapping the libraries, faulting their pages in) against the rest.
    ScratchFolder folder;
    if (!folder.Ok())
        return;
    const PerfProfile profile = ProfileRun(command, kSamplesPerSecond, folder.File("perf.data"));
    if (!profile.ok)
        return;
    double loader = 0;
    double kernel = 0;
    for (const auto& object : profile.samplesByObject) {
        if (object.first.rfind("ld-linux", 0) == 0)
            loader += object.second;
        else if (object.first.rfind("[kernel", 0) == 0)
            kernel += object.second;
    }
    state.counters["loader_fraction"] = loader / profile.samples;
    state.counters["kernel_fraction"] = kernel / profile.samples;
}

} // namespace

void RegisterProcessStartBenchmarks()
{
    const std::string tool = CaptureToolPath();
    Once(benchmark::RegisterBenchmark("process/kestrix-capture-devices",
        [tool](benchmark::State& state) { ProcessRun(state, {tool, "devices"}); }));
    Once(benchmark::RegisterBenchmark("process/kestrix-capture-version",
        [tool](benchmark::State& state) { ProcessRun(state, {tool, "--version"}); }));
    Once(benchmark::RegisterBenchmark("process/ffmpeg-lavfi-frame", [](benchmark::State& state) {
        ProcessRun(state, {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
            "testsrc=size=320x240:rate=30", "-frames:v", "1", "-f", "null", "-"});
    }));
}

} // namespace Bench
} // namespace Quenda
