#pragma once

#include "support/JpegFrames.h"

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

// The contents the MJPEG path and its peer are paired on, frame by frame, at 1080p.
struct JpegPairedContent {
    const char* name;
    JpegContent content;
};
const JpegPairedContent kJpegPairedContents[] = {
    {"pattern", JpegContent::Pattern}, {"grain", JpegContent::Grain}, {"noisy", JpegContent::Noisy}};

// The mjpeg decoder's options measured against the decoder as the session opens it (FFmpeg's
// option names, as RawDecoder takes them).
struct JpegDecoderOption {
    const char* name;
    const char* options;
};
const JpegDecoderOption kJpegDecoderOptions[] = {
    {"fast", "flags2=+fast"},
    {"idct-simple", "idct=simple"},
    {"idct-int", "idct=int"},
    {"idct-faan", "idct=faani"},
    {"threads", "threads=4:thread_type=slice+frame"},
};

// Every figure is the median of this many runs (or pairs of runs, for the tools), shown with the
// least and the most of them: the same rule for every row, so rows compare.
constexpr int kRuns = 5;

// "video/<what>/<width>x<height>": the names the table looks the rows up by.
std::string VideoName(const std::string& what, const FrameSize& size);
// "mjpeg/<what>/<width>x<height>".
std::string JpegName(const std::string& what, const FrameSize& size);

// A benchmark timed in this process: kRuns repetitions, reported as their median, min and max.
benchmark::internal::Benchmark* InProcess(benchmark::internal::Benchmark* benchmark);
// The same with a fixed number of frames per repetition, for rows that keep a figure per frame.
benchmark::internal::Benchmark* InProcessFrames(benchmark::internal::Benchmark* benchmark, int frames);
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
