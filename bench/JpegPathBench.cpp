// The per-frame path of a session capturing from a camera that sends MJPEG (what webcams send at
// HD): the mjpeg decoder as the session opens it, conversion to an allowed pixel format,
// wrapping as host data and a push into a splitter with one consumer; beside it on the same
// JPEG frames, libjpeg-turbo through libyuv's MJPGToI420. Distinct frames written just before
// they are decoded, and cache-hot; and the decoder alone and with libyuv after it.

#include "support/BenchCapture.h"
#include "support/BenchRegistry.h"
#include "support/FrameFeed.h"
#include "support/JpegFrames.h"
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
}

#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <stdexcept>

namespace Quenda {
namespace Bench {

namespace {

void SessionJpegPath(benchmark::State& state, int width, int height, Frames frames)
{
    FrameFeed feed(MakeJpegFrames(width, height, kFreshFrames), frames);
    RawDecoder decoder(AV_CODEC_ID_MJPEG, width, height);
    Kestrix::DShow::VideoStreamProcessor processor(
        BenchVideoSettings::Create(width, height, 30), Kestrix::SteadyCaptureClock::Create(), MakeConverter());
    if (processor.Prepare(decoder.Get(), feed.First()) != Kestrix::CaptureType::CAPTURE_TYPE_VIDEO) {
        state.SkipWithError("the first frame did not prepare the stream");
        return;
    }
    const boost::intrusive_ptr<CountingVideoSink> sink = CountingVideoSink::Create();
    processor.GetSplitter()->AttachStream(sink);
    TimeFrames(state, feed, [&](const AVPacket& packet) { processor.Process(decoder.Get(), packet); });
    if (sink->Count() != std::uint64_t(state.iterations()))
        state.SkipWithError("the consumer did not get every frame");
}

void LibyuvJpeg(benchmark::State& state, int width, int height, Frames frames)
{
    FrameFeed feed(MakeJpegFrames(width, height, kFreshFrames), frames);
    std::uint8_t* data[4] = {};
    int lines[4] = {};
    if (av_image_alloc(data, lines, width, height, AV_PIX_FMT_YUV420P, 32) < 0)
        throw std::bad_alloc();
    bool failed = false;
    TimeFrames(state, feed, [&](const AVPacket& packet) {
        failed |= libyuv::MJPGToI420(packet.data, std::size_t(packet.size), data[0], lines[0], data[1], lines[1], data[2],
                      lines[2], width, height, width, height)
            != 0;
        benchmark::DoNotOptimize(data[0]);
    });
    av_freep(&data[0]);
    if (failed)
        state.SkipWithError("libyuv refused a frame");
}

// FFmpeg's mjpeg decoder alone, opened as the session opens it: how much of the session's path
// is decoding, and how much the conversion of its full-range 4:2:2 output.
void DecoderAlone(benchmark::State& state, int width, int height, Frames frames)
{
    FrameFeed feed(MakeJpegFrames(width, height, kFreshFrames), frames);
    RawDecoder decoder(AV_CODEC_ID_MJPEG, width, height);
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        throw std::bad_alloc();
    bool failed = false;
    TimeFrames(state, feed, [&](const AVPacket& packet) {
        failed |= avcodec_send_packet(decoder.Get(), &packet) < 0 || avcodec_receive_frame(decoder.Get(), frame) < 0;
        av_frame_unref(frame);
    });
    av_frame_free(&frame);
    if (failed)
        state.SkipWithError("the decoder refused a frame");
}

// The decoder followed by libyuv's 4:2:2-to-4:2:0 pass instead of the converter's libswscale one,
// the range left as it is: what the path would cost with a libyuv route for the decoder's output
// (a range pass would add about one more pass over the bytes).
void DecoderThenLibyuv(benchmark::State& state, int width, int height, Frames frames)
{
    FrameFeed feed(MakeJpegFrames(width, height, kFreshFrames), frames);
    RawDecoder decoder(AV_CODEC_ID_MJPEG, width, height);
    AVFrame* frame = av_frame_alloc();
    std::uint8_t* data[4] = {};
    int lines[4] = {};
    if (!frame || av_image_alloc(data, lines, width, height, AV_PIX_FMT_YUV420P, 32) < 0)
        throw std::bad_alloc();
    bool failed = false;
    TimeFrames(state, feed, [&](const AVPacket& packet) {
        failed |= avcodec_send_packet(decoder.Get(), &packet) < 0 || avcodec_receive_frame(decoder.Get(), frame) < 0;
        failed |= libyuv::I422ToI420(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1],
                      frame->data[2], frame->linesize[2], data[0], lines[0], data[1], lines[1], data[2], lines[2],
                      width, height)
            != 0;
        av_frame_unref(frame);
    });
    av_freep(&data[0]);
    av_frame_free(&frame);
    if (failed)
        state.SkipWithError("the decoder or libyuv refused a frame");
}

} // namespace

void RegisterJpegPathBenchmarks()
{
    for (const FrameSize& size : kJpegFrameSizes) {
        const int w = size.width;
        const int h = size.height;
        InProcess(benchmark::RegisterBenchmark(JpegName("plugin", size).c_str(),
            [w, h](benchmark::State& state) { SessionJpegPath(state, w, h, Frames::Fresh); }));
        InProcess(benchmark::RegisterBenchmark(JpegName("plugin-hot", size).c_str(),
            [w, h](benchmark::State& state) { SessionJpegPath(state, w, h, Frames::Hot); }));
        InProcess(benchmark::RegisterBenchmark(JpegName("decoder", size).c_str(),
            [w, h](benchmark::State& state) { DecoderAlone(state, w, h, Frames::Fresh); }));
        InProcess(benchmark::RegisterBenchmark(JpegName("decoder-libyuv", size).c_str(),
            [w, h](benchmark::State& state) { DecoderThenLibyuv(state, w, h, Frames::Fresh); }));
        InProcess(benchmark::RegisterBenchmark(JpegName("libyuv", size).c_str(),
            [w, h](benchmark::State& state) { LibyuvJpeg(state, w, h, Frames::Fresh); }));
        InProcess(benchmark::RegisterBenchmark(JpegName("libyuv-hot", size).c_str(),
            [w, h](benchmark::State& state) { LibyuvJpeg(state, w, h, Frames::Hot); }));
    }
}

} // namespace Bench
} // namespace Quenda
