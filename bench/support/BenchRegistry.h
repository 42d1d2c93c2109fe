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
// JPEG frames: what webcams send at HD, and 4K to see where one decoding thread ends.
const FrameSize kJpegFrameSizes[] = {{1920, 1080}, {3840, 2160}};

// Every figure is the median of this many runs (or pairs of runs, for the tools), shown with the
// least and the most of them: the same rule for every row, so rows compare.
constexpr int kRuns = 5;

// "video/<what>/<width>x<height>": the names the table looks the rows up by.
std::string VideoName(const std::string& what, const FrameSize& size);
// "mjpeg/<what>/<width>x<height>".
std::string JpegName(const std::string& what, const FrameSize& size);

// A benchmark timed in this process: kRuns repetitions, reported as their median, min and max.
benchmark::internal::Benchmark* InProcess(benchmark::internal::Benchmark* benchmark);
// A benchmark that runs once and reports its figures as counters.
benchmark::internal::Benchmark* Once(benchmark::internal::Benchmark* benchmark);

void RegisterVideoPathBenchmarks();
void RegisterJpegPathBenchmarks();
void RegisterToolPeerBenchmarks();
void RegisterAudioPathBenchmarks();
void RegisterRecordingBenchmarks();
// "record/<who>/<width>x<height>@<rate>".
std::string RecordingName(const std::string& who, const FrameSize& size, int rate);
void RegisterCaptureBenchmarks();
void RegisterStartUpBenchmarks();
void RegisterDiscoveryBenchmarks();
void RegisterProcessStartBenchmarks();
void RegisterProfileShareBenchmarks();

} // namespace Bench
} // namespace Quenda
