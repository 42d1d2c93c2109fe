// The per-frame video path of a session (decode of the raw packet, conversion to an allowed
// pixel format, wrapping as host data, push into a splitter with one consumer) and, on the same
// frames, what it is measured against inside this process: libyuv and libswscale called
// directly, and memcpy of the frame's bytes.

#include "support/BenchCapture.h"
#include "support/BenchRegistry.h"
#include "support/RawFrames.h"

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

// One frame, reused: it stays in the cache as a frame does that the capture input has just
// written into its packet (and as the peer tools find theirs, right after reading it). Frames
// that must come from memory cost every path here several times more on this kind of machine
// (memory bound), which says nothing about the path.
constexpr int kDistinctFrames = 1;

boost::intrusive_ptr<Proc::IVideoProcessor> MakeConverter()
{
    const boost::intrusive_ptr<Proc::IProcessorFactory> factory = Proc::ProcessorFactory::Create();
    const boost::intrusive_ptr<Proc::IProcessor> processor =
        factory->CreateProcessor(Proc::SettingsColorspaceConverter::CLASS_ID, Proc::ImplNames::DEFAULT, nullptr);
    return boost::intrusive_ptr<Proc::IVideoProcessor>(dynamic_cast<Proc::IVideoProcessor*>(processor.get()));
}

std::vector<RawPacket> MakePackets(AVPixelFormat format, int width, int height)
{
    std::vector<RawPacket> packets;
    for (int seed = 0; seed < kDistinctFrames; ++seed)
        packets.emplace_back(MakeRawFrame(format, width, height, seed));
    return packets;
}

void SessionVideoPath(benchmark::State& state, AVPixelFormat source, int width, int height)
{
    const std::vector<RawPacket> packets = MakePackets(source, width, height);
    RawDecoder decoder(source, width, height);
    Kestrix::DShow::VideoStreamProcessor processor(
        BenchVideoSettings::Create(width, height, 30), Kestrix::SteadyCaptureClock::Create(), MakeConverter());
    if (processor.Prepare(decoder.Get(), packets[0].Get()) != Kestrix::CaptureType::CAPTURE_TYPE_VIDEO) {
        state.SkipWithError("the first frame did not prepare the stream");
        return;
    }
    const boost::intrusive_ptr<CountingVideoSink> sink = CountingVideoSink::Create();
    processor.GetSplitter()->AttachStream(sink);
    std::size_t index = 0;
    const std::uint8_t* delivered = nullptr;
    for (auto _ : state) {
        processor.Process(decoder.Get(), packets[index].Get());
        delivered = packets[index].Get().data;
        index = (index + 1) % packets.size();
    }
    if (sink->Count() != std::uint64_t(state.iterations()))
        state.SkipWithError("the consumer did not get every frame");
    // Proof that nothing between the decoder and the consumer copied the frame: a frame that
    // needs no conversion reaches the consumer in the packet's own bytes.
    if (source == AV_PIX_FMT_YUV420P && sink->LastBytes() != delivered)
        state.SkipWithError("a pass-through frame reached the consumer as a copy");
}

void DirectLibyuv(benchmark::State& state, int width, int height)
{
    std::vector<std::vector<std::uint8_t>> frames;
    for (int seed = 0; seed < kDistinctFrames; ++seed)
        frames.push_back(MakeRawFrame(AV_PIX_FMT_YUYV422, width, height, seed));
    std::uint8_t* data[4] = {};
    int lines[4] = {};
    if (av_image_alloc(data, lines, width, height, AV_PIX_FMT_YUV420P, 32) < 0)
        throw std::bad_alloc();
    std::size_t index = 0;
    for (auto _ : state) {
        libyuv::YUY2ToI420(frames[index].data(), width * 2, data[0], lines[0], data[1], lines[1], data[2], lines[2],
            width, height);
        benchmark::DoNotOptimize(data[0]);
        index = (index + 1) % frames.size();
    }
    av_freep(&data[0]);
}

void DirectSwscale(benchmark::State& state, int width, int height)
{
    std::vector<std::vector<std::uint8_t>> frames;
    for (int seed = 0; seed < kDistinctFrames; ++seed)
        frames.push_back(MakeRawFrame(AV_PIX_FMT_YUYV422, width, height, seed));
    SwsContext* context = sws_getContext(
        width, height, AV_PIX_FMT_YUYV422, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    std::uint8_t* data[4] = {};
    int lines[4] = {};
    if (!context || av_image_alloc(data, lines, width, height, AV_PIX_FMT_YUV420P, 32) < 0)
        throw std::bad_alloc();
    std::size_t index = 0;
    for (auto _ : state) {
        const std::uint8_t* source[4] = {frames[index].data(), nullptr, nullptr, nullptr};
        const int sourceLines[4] = {width * 2, 0, 0, 0};
        sws_scale(context, source, sourceLines, 0, height, data, lines);
        benchmark::DoNotOptimize(data[0]);
        index = (index + 1) % frames.size();
    }
    av_freep(&data[0]);
    sws_freeContext(context);
}

void FrameMemcpy(benchmark::State& state, int width, int height)
{
    std::vector<std::vector<std::uint8_t>> frames;
    for (int seed = 0; seed < kDistinctFrames; ++seed)
        frames.push_back(MakeRawFrame(AV_PIX_FMT_YUYV422, width, height, seed));
    std::vector<std::uint8_t> target(frames[0].size());
    std::size_t index = 0;
    for (auto _ : state) {
        std::memcpy(target.data(), frames[index].data(), target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        index = (index + 1) % frames.size();
    }
}

} // namespace

void RegisterVideoPathBenchmarks()
{
    for (const FrameSize& size : kFrameSizes) {
        const int w = size.width;
        const int h = size.height;
        InProcess(benchmark::RegisterBenchmark(VideoName("plugin", size).c_str(),
            [w, h](benchmark::State& state) { SessionVideoPath(state, AV_PIX_FMT_YUYV422, w, h); }));
        InProcess(benchmark::RegisterBenchmark(VideoName("passthrough", size).c_str(),
            [w, h](benchmark::State& state) { SessionVideoPath(state, AV_PIX_FMT_YUV420P, w, h); }));
        InProcess(benchmark::RegisterBenchmark(
            VideoName("libyuv", size).c_str(), [w, h](benchmark::State& state) { DirectLibyuv(state, w, h); }));
        InProcess(benchmark::RegisterBenchmark(
            VideoName("swscale", size).c_str(), [w, h](benchmark::State& state) { DirectSwscale(state, w, h); }));
        InProcess(benchmark::RegisterBenchmark(
            VideoName("memcpy", size).c_str(), [w, h](benchmark::State& state) { FrameMemcpy(state, w, h); }));
    }
}

} // namespace Bench
} // namespace Quenda
