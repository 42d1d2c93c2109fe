#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace Quenda {
namespace Bench {

struct FrameSize {
    int width;
    int height;
};

const FrameSize kFrameSizes[] = {{640, 480}, {1280, 720}, {1920, 1080}};

// "video/<what>/<width>x<height>": the names the table looks the rows up by.
std::string VideoName(const std::string& what, const FrameSize& size);

// A benchmark timed in this process: CPU time of its thread per iteration, median of a few
// repetitions (the machine is shared and noisy).
benchmark::internal::Benchmark* InProcess(benchmark::internal::Benchmark* benchmark);
// A benchmark that runs once and reports its figures as counters.
benchmark::internal::Benchmark* Once(benchmark::internal::Benchmark* benchmark);

void RegisterVideoPathBenchmarks();
void RegisterToolPeerBenchmarks();
void RegisterAudioPathBenchmarks();
void RegisterCaptureBenchmarks();
void RegisterStartUpBenchmarks();
void RegisterDiscoveryBenchmarks();

} // namespace Bench
} // namespace Quenda
