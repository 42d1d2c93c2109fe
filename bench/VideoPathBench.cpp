// The per-frame video path of a session (decode of the raw packet, conversion to an allowed
// pixel format, wrapping as host data, push into a splitter with one consumer) and, on the same
// frames, what it is measured against inside this process: libyuv and libswscale called
// directly, and memcpy of the frame's bytes. Each row three times: distinct frames written just
// before they are converted into a reused packet (as the peer tools get them), the same into
// packets used in turn, and cache-hot.

#include "support/BenchCapture.h"
#include "support/BenchRegistry.h"
#include "support/FrameFeed.h"
#include "support/RawFrames.h"
#include "support/TimeFrames.h"

#include "CaptureSession/VideoStreamProcessor.h"
#include "CaptureUtils/SteadyCaptureClock.h"
#include "Format/ImplNames.h"
#include "Processing/IProcessorFactory.h"
#include "Processing/IVideoProcessor.h"
#include "Processing/ProcessorFactory.h"
#include "Processing/SettingsColorspaceConverter.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstring>
#include <stdexcept>

namespace Quenda {
namespace Bench {

namespace {

std::vector<std::vector<std::uint8_t>> MakeFrames(AVPixelFormat format, int width, int height)
{
    std::vector<std::vector<std::uint8_t>> frames;
    for (int seed = 0; seed < kFreshFrames; ++seed)
        frames.push_back(MakeRawFrame(format, width, height, seed));
    return frames;
}

// A yuv420p picture to convert into, made once.
class Picture {
public:
    Picture(int width, int height)
    {
        if (av_image_alloc(data, lines, width, height, AV_PIX_FMT_YUV420P, 32) < 0)
            throw std::bad_alloc();
    }
    ~Picture() { av_freep(&data[0]); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    std::uint8_t* data[4] = {};
    int lines[4] = {};
};

void SessionVideoPath(benchmark::State& state, AVPixelFormat source, int width, int height, Frames frames)
{
    FrameFeed feed(MakeFrames(source, width, height), frames);
    RawDecoder decoder(source, width, height);
    Kestrix::DShow::VideoStreamProcessor processor(
        BenchVideoSettings::Create(width, height, 30), Kestrix::SteadyCaptureClock::Create(), MakeConverter());
    if (processor.Prepare(decoder.Get(), feed.First()) != Kestrix::CaptureType::CAPTURE_TYPE_VIDEO) {
        state.SkipWithError("the first frame did not prepare the stream");
        return;
    }
    const boost::intrusive_ptr<CountingVideoSink> sink = CountingVideoSink::Create();
    processor.GetSplitter()->AttachStream(sink);
    const std::uint8_t* delivered = nullptr;
    TimeFrames(state, feed, [&](const AVPacket& packet) {
        processor.Process(decoder.Get(), packet);
        delivered = packet.data;
    });
    if (sink->Count() != std::uint64_t(state.iterations()))
        state.SkipWithError("the consumer did not get every frame");
    // Proof that nothing between the decoder and the consumer copied the frame: a frame that
    // needs no conversion reaches the consumer in the packet's own bytes.
    if (source == AV_PIX_FMT_YUV420P && sink->LastBytes() != delivered)
        state.SkipWithError("a pass-through frame reached the consumer as a copy");
}

void DirectLibyuv(benchmark::State& state, int width, int height, Frames frames)
{
    FrameFeed feed(MakeFrames(AV_PIX_FMT_YUYV422, width, height), frames);
    Picture picture(width, height);
    TimeFrames(state, feed, [&](const AVPacket& packet) {
        libyuv::YUY2ToI420(packet.data, width * 2, picture.data[0], picture.lines[0], picture.data[1],
            picture.lines[1], picture.data[2], picture.lines[2], width, height);
        benchmark::DoNotOptimize(picture.data[0]);
    });
}

void DirectSwscale(benchmark::State& state, int width, int height, Frames frames)
{
    FrameFeed feed(MakeFrames(AV_PIX_FMT_YUYV422, width, height), frames);
    SwsContext* context = sws_getContext(
        width, height, AV_PIX_FMT_YUYV422, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!context)
        throw std::bad_alloc();
    Picture picture(width, height);
    TimeFrames(state, feed, [&](const AVPacket& packet) {
        const std::uint8_t* source[4] = {packet.data, nullptr, nullptr, nullptr};
        const int sourceLines[4] = {width * 2, 0, 0, 0};
        sws_scale(context, source, sourceLines, 0, height, picture.data, picture.lines);
        benchmark::DoNotOptimize(picture.data[0]);
    });
    sws_freeContext(context);
}

void FrameMemcpy(benchmark::State& state, int width, int height, Frames frames)
{
    FrameFeed feed(MakeFrames(AV_PIX_FMT_YUYV422, width, height), frames);
    std::vector<std::uint8_t> target(std::size_t(width) * height * 2);
    TimeFrames(state, feed, [&](const AVPacket& packet) {
        std::memcpy(target.data(), packet.data, target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    });
}

// The plug-in path and libyuv alone in turn, frame by frame, each on a frame written just before:
// the two rows measured apart differ by more than the path's own work when the memory's state
// moves between them, so the libyuv ratio is judged on this pair.
void PairedWithLibyuv(benchmark::State& state, int width, int height)
{
    FrameFeed feed(MakeFrames(AV_PIX_FMT_YUYV422, width, height), Frames::Fresh);
    RawDecoder decoder(AV_PIX_FMT_YUYV422, width, height);
    Kestrix::DShow::VideoStreamProcessor processor(
        BenchVideoSettings::Create(width, height, 30), Kestrix::SteadyCaptureClock::Create(), MakeConverter());
    if (processor.Prepare(decoder.Get(), feed.First()) != Kestrix::CaptureType::CAPTURE_TYPE_VIDEO) {
        state.SkipWithError("the first frame did not prepare the stream");
        return;
    }
    const boost::intrusive_ptr<CountingVideoSink> sink = CountingVideoSink::Create();
    processor.GetSplitter()->AttachStream(sink);
    Picture picture(width, height);
    std::int64_t pluginNs = 0;
    std::int64_t libyuvNs = 0;
    for (auto _ : state) {
        const AVPacket& first = feed.Next();
        std::int64_t begin = ThreadCpuNanoseconds();
        processor.Process(decoder.Get(), first);
        pluginNs += ThreadCpuNanoseconds() - begin;
        const AVPacket& second = feed.Next();
        begin = ThreadCpuNanoseconds();
        libyuv::YUY2ToI420(second.data, width * 2, picture.data[0], picture.lines[0], picture.data[1],
            picture.lines[1], picture.data[2], picture.lines[2], width, height);
        benchmark::DoNotOptimize(picture.data[0]);
        libyuvNs += ThreadCpuNanoseconds() - begin;
    }
    if (state.iterations() == 0)
        return;
    const double plugin = double(pluginNs) / double(state.iterations()) - ClockPairNanoseconds();
    const double alone = double(libyuvNs) / double(state.iterations()) - ClockPairNanoseconds();
    state.counters["frame_cpu_us"] = plugin / 1000.0;
    state.counters["libyuv_cpu_us"] = alone / 1000.0;
    state.counters["ratio"] = plugin / alone;
    if (sink->Count() != std::uint64_t(state.iterations()))
        state.SkipWithError("the consumer did not get every frame");
}

void Register(const std::string& what, const FrameSize& size, void (*run)(benchmark::State&, int, int, Frames))
{
    const int w = size.width;
    const int h = size.height;
    InProcess(benchmark::RegisterBenchmark(VideoName(what, size).c_str(),
        [run, w, h](benchmark::State& state) { run(state, w, h, Frames::Fresh); }));
    InProcess(benchmark::RegisterBenchmark(VideoName(what + "-rotating", size).c_str(),
        [run, w, h](benchmark::State& state) { run(state, w, h, Frames::Rotating); }));
    InProcess(benchmark::RegisterBenchmark(VideoName(what + "-hot", size).c_str(),
        [run, w, h](benchmark::State& state) { run(state, w, h, Frames::Hot); }));
}

} // namespace

void RegisterVideoPathBenchmarks()
{
    for (const FrameSize& size : kFrameSizes) {
        Register("plugin", size,
            [](benchmark::State& state, int w, int h, Frames frames) { SessionVideoPath(state, AV_PIX_FMT_YUYV422, w, h, frames); });
        Register("passthrough", size,
            [](benchmark::State& state, int w, int h, Frames frames) { SessionVideoPath(state, AV_PIX_FMT_YUV420P, w, h, frames); });
        Register("libyuv", size, &DirectLibyuv);
        Register("swscale", size, &DirectSwscale);
        Register("memcpy", size, &FrameMemcpy);
        const int w = size.width;
        const int h = size.height;
        InProcess(benchmark::RegisterBenchmark(
            VideoName("plugin-libyuv-paired", size).c_str(), [w, h](benchmark::State& state) { PairedWithLibyuv(state, w, h); }));
    }
}

} // namespace Bench
} // namespace Quenda
