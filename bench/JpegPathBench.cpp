// The per-frame path of a session capturing from a camera that sends MJPEG (what webcams send at
// HD): the mjpeg decoder as the session opens it, conversion to an allowed pixel format,
// wrapping as host data and a push into a splitter with one consumer; beside it on the same
// JPEG frames, libjpeg-turbo through libyuv's MJPGToI420. Distinct frames written just before
// they are decoded, and cache-hot; and the decoder alone and with libyuv after it. At 1080p the
// two paths also in turn on the same frame, frame by frame, each split into its stages, and the
// decoder's options each against the decoder as the session opens it.

#include "support/BenchCapture.h"
#include "support/BenchRegistry.h"
#include "support/FrameFeed.h"
#include "support/JpegFrames.h"
#include "support/LibjpegDecoder.h"
#include "support/RawFrames.h"
#include "support/TimeFrames.h"
#include "support/TimedConverter.h"

#include "CaptureSession/VideoStreamProcessor.h"
#include "CaptureUtils/SteadyCaptureClock.h"
#include "Format/ImplNames.h"
#include "Processing/IProcessorFactory.h"
#include "Processing/IVideoProcessor.h"
#include "Processing/ProcessorFactory.h"
#include "Processing/ISettingsColorspaceConverter.h"
#include "Processing/SettingsColorspaceConverter.h"
#include "MediaData/DataVideoFF.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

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

// Frames each paired row takes per run: enough for the per-frame ratio's spread, few enough that
// the five runs of every content take seconds.
constexpr int kPairedFrames = 40;

double Quantile(std::vector<double> values, double where)
{
    if (values.empty())
        return 0;
    const std::size_t at = std::min(values.size() - 1, std::size_t(where * double(values.size() - 1) + 0.5));
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(at), values.end());
    return values[at];
}

// Per-frame figures of a paired row, by name; each becomes its median as a counter, a ratio also
// its 10th and 90th percentiles.
class FrameFigures {
public:
    void Add(const std::string& name, double value) { figures[name].push_back(value); }
    void Report(benchmark::State& state, const std::vector<std::string>& spreads) const
    {
        for (const auto& figure : figures)
            state.counters[figure.first] = Quantile(figure.second, 0.5);
        for (const std::string& name : spreads) {
            const auto found = figures.find(name);
            if (found == figures.end())
                continue;
            state.counters[name + "_p10"] = Quantile(found->second, 0.1);
            state.counters[name + "_p90"] = Quantile(found->second, 0.9);
        }
    }

private:
    std::map<std::string, std::vector<double>> figures;
};

// One packet the size of the largest frame, rewritten with a frame right before each use, so both
// sides of a pair meet the frame as fresh as each other.
class PacketWriter {
public:
    explicit PacketWriter(const std::vector<std::vector<std::uint8_t>>& frames)
        : frames(frames), packet(std::vector<std::uint8_t>(Largest(frames)))
    {
    }
    const AVPacket& Write(std::size_t index)
    {
        const std::vector<std::uint8_t>& bytes = frames[index % frames.size()];
        packet.Resize(bytes.size());
        std::memcpy(packet.Get().data, bytes.data(), bytes.size());
        return packet.Get();
    }

private:
    static std::size_t Largest(const std::vector<std::vector<std::uint8_t>>& frames)
    {
        std::size_t largest = 0;
        for (const std::vector<std::uint8_t>& frame : frames)
            largest = std::max(largest, frame.size());
        return largest;
    }
    const std::vector<std::vector<std::uint8_t>>& frames;
    RawPacket packet;
};

// A reference-counted yuvj420p picture: what libyuv writes a JPEG into, full range.
AVFrame* MakeFullRangePicture(int width, int height)
{
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        throw std::bad_alloc();
    frame->format = AV_PIX_FMT_YUVJ420P;
    frame->width = width;
    frame->height = height;
    frame->color_range = AVCOL_RANGE_JPEG;
    if (av_frame_get_buffer(frame, 32) < 0) {
        av_frame_free(&frame);
        throw std::bad_alloc();
    }
    return frame;
}

std::int64_t MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return std::int64_t(usage.ru_minflt);
}

// The plug-in path and its peer in turn on the same frame, each frame written fresh before each
// side. The plug-in side is the session's own Process with the converter it is given, timed at
// the converter's edges: before it (decoding the packet, FFmpeg's mjpeg decoder as the session
// opens it), the conversion to the delivered yuv420p (full to limited range, 4:2:2 to 4:2:0) and
// after it (stamping, the push, dropping the frames). The peer does the same work: libyuv's
// MJPGToI420 (libjpeg-turbo, then libyuv's 4:2:2-to-4:2:0 averaging) leaves full-range samples,
// so the host's range pass for 4:2:0 follows it, as libyuv has no range conversion of its own.
// A third side splits the peer into its stages: libjpeg-turbo alone to 4:2:2 planes (what the
// mjpeg decoder hands out), libyuv's I422ToI420, the range pass; with libjpeg-turbo's accurate
// inverse DCT, as exact as FFmpeg's, where libyuv asks for the fast one. A fourth decodes alone
// with the fast one, as libyuv does. The sides take turns at going first.
void PairedWithLibjpeg(benchmark::State& state, int width, int height, JpegContent content)
{
    const std::vector<std::vector<std::uint8_t>> frames = MakeJpegFrames(width, height, kFreshFrames, content);
    PacketWriter writer(frames);
    RawDecoder decoder(AV_CODEC_ID_MJPEG, width, height);
    const boost::intrusive_ptr<TimedConverter> timed = TimedConverter::Create(MakeConverter());
    Kestrix::DShow::VideoStreamProcessor processor(
        BenchVideoSettings::Create(width, height, 30), Kestrix::SteadyCaptureClock::Create(), timed);
    if (processor.Prepare(decoder.Get(), writer.Write(0)) != Kestrix::CaptureType::CAPTURE_TYPE_VIDEO) {
        state.SkipWithError("the first frame did not prepare the stream");
        return;
    }
    const boost::intrusive_ptr<CountingVideoSink> sink = CountingVideoSink::Create();
    processor.GetSplitter()->AttachStream(sink);

    const boost::intrusive_ptr<Proc::IVideoProcessor> range = MakeConverter();
    dynamic_cast<Proc::ISettingsColorspaceConverter&>(*range).SetSettings(
        Proc::SettingsColorspaceConverter({Proc::PIX_FMT_YUV420P}, false));
    AVFrame* whole = MakeFullRangePicture(width, height);
    AVFrame* split = MakeFullRangePicture(width, height);
    LibjpegDecoder libjpeg(width, height, LibjpegDecoder::Transform::Accurate);
    LibjpegDecoder fastLibjpeg(width, height, LibjpegDecoder::Transform::Fast);
    const Proc::FrameInfo info{std::uint32_t(width), std::uint32_t(height), 1, 1};
    bool failed = false;
    auto toLimited = [&](const AVFrame* picture) {
        boost::intrusive_ptr<Proc::IDataVideo> data = Proc::DataVideoFF::Create(picture, info);
        range->Process(data);
        failed |= data->GetPixelFormat() != Proc::PIX_FMT_YUV420P;
    };

    const double clock = ClockPairNanoseconds();
    FrameFigures figures;
    std::size_t index = 0;
    double pluginFaults = 0;
    double peerFaults = 0;
    std::function<void()> sides[4];
    double plugin = 0;
    double peer = 0;
    double pluginDecode = 0;
    double libjpegDecode = 0;
    double fastDecode = 0;
    double accuratePeer = 0;
    sides[0] = [&] {
        const AVPacket& packet = writer.Write(index);
        const std::int64_t faults = MinorFaults();
        const std::int64_t begin = ThreadCpuNanoseconds();
        processor.Process(decoder.Get(), packet);
        const std::int64_t end = ThreadCpuNanoseconds();
        pluginFaults += double(MinorFaults() - faults);
        plugin = double(end - begin) - clock;
        pluginDecode = double(timed->Began() - begin) - clock;
        figures.Add("plugin_us", plugin / 1e3);
        figures.Add("decode_us", pluginDecode / 1e3);
        figures.Add("convert_us", (double(timed->Ended() - timed->Began()) - clock) / 1e3);
        figures.Add("after_us", (double(end - timed->Ended()) - clock) / 1e3);
    };
    sides[1] = [&] {
        const AVPacket& packet = writer.Write(index);
        const std::int64_t faults = MinorFaults();
        const std::int64_t begin = ThreadCpuNanoseconds();
        failed |= libyuv::MJPGToI420(packet.data, std::size_t(packet.size), whole->data[0], whole->linesize[0],
                      whole->data[1], whole->linesize[1], whole->data[2], whole->linesize[2], width, height, width,
                      height)
            != 0;
        const std::int64_t decoded = ThreadCpuNanoseconds();
        toLimited(whole);
        const std::int64_t end = ThreadCpuNanoseconds();
        peerFaults += double(MinorFaults() - faults);
        peer = double(end - begin) - clock;
        figures.Add("peer_us", peer / 1e3);
        figures.Add("mjpg_us", (double(decoded - begin) - clock) / 1e3);
        figures.Add("peer_range_us", (double(end - decoded) - clock) / 1e3);
    };
    sides[2] = [&] {
        const AVPacket& packet = writer.Write(index);
        const std::int64_t begin = ThreadCpuNanoseconds();
        failed |= !libjpeg.Decode(packet.data, std::size_t(packet.size));
        const std::int64_t decoded = ThreadCpuNanoseconds();
        failed |= libyuv::I422ToI420(libjpeg.Plane(0), libjpeg.Line(0), libjpeg.Plane(1), libjpeg.Line(1),
                      libjpeg.Plane(2), libjpeg.Line(2), split->data[0], split->linesize[0], split->data[1],
                      split->linesize[1], split->data[2], split->linesize[2], width, height)
            != 0;
        const std::int64_t subsampled = ThreadCpuNanoseconds();
        toLimited(split);
        const std::int64_t end = ThreadCpuNanoseconds();
        libjpegDecode = double(decoded - begin) - clock;
        accuratePeer = double(end - begin) - clock;
        figures.Add("accurate_peer_us", accuratePeer / 1e3);
        figures.Add("libjpeg_us", libjpegDecode / 1e3);
        figures.Add("i422_us", (double(subsampled - decoded) - clock) / 1e3);
        figures.Add("split_range_us", (double(end - subsampled) - clock) / 1e3);
    };
    sides[3] = [&] {
        const AVPacket& packet = writer.Write(index);
        const std::int64_t begin = ThreadCpuNanoseconds();
        failed |= !fastLibjpeg.Decode(packet.data, std::size_t(packet.size));
        fastDecode = double(ThreadCpuNanoseconds() - begin) - clock;
        figures.Add("fast_libjpeg_us", fastDecode / 1e3);
    };
    for (auto _ : state) {
        for (std::size_t side = 0; side < 4; ++side)
            sides[(index + side) % 4]();
        figures.Add("ratio", plugin / peer);
        figures.Add("accurate_ratio", plugin / accuratePeer);
        figures.Add("decode_peer_ratio", pluginDecode / peer);
        figures.Add("decoder_ratio", pluginDecode / libjpegDecode);
        figures.Add("fast_decoder_ratio", pluginDecode / fastDecode);
        ++index;
    }
    av_frame_free(&whole);
    av_frame_free(&split);
    if (state.iterations() == 0)
        return;
    figures.Report(state, {"ratio", "accurate_ratio", "decode_peer_ratio", "decoder_ratio", "fast_decoder_ratio"});
    state.counters["frame_cpu_us"] = state.counters["plugin_us"];
    double bytes = 0;
    for (const std::vector<std::uint8_t>& frame : frames)
        bytes += double(frame.size());
    state.counters["frame_kb"] = bytes / double(frames.size()) / 1e3;
    state.counters["plugin_faults"] = pluginFaults / double(state.iterations());
    state.counters["peer_faults"] = peerFaults / double(state.iterations());
    if (failed)
        state.SkipWithError("libjpeg-turbo, libyuv or the range pass refused a frame");
    else if (sink->Count() != std::uint64_t(state.iterations()))
        state.SkipWithError("the consumer did not get every frame");
}

// Whether two decoded pictures hold the same samples.
bool SamePicture(const AVFrame& a, const AVFrame& b)
{
    if (a.format != b.format || a.width != b.width || a.height != b.height)
        return false;
    int widths[4] = {};
    if (av_image_fill_linesizes(widths, AVPixelFormat(a.format), a.width) < 0)
        return false;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(a.format));
    for (int plane = 0; plane < 4 && a.data[plane]; ++plane) {
        const int rows = plane == 0 ? a.height : AV_CEIL_RSHIFT(a.height, descriptor->log2_chroma_h);
        for (int row = 0; row < rows; ++row)
            if (std::memcmp(a.data[plane] + std::ptrdiff_t(row) * a.linesize[plane],
                    b.data[plane] + std::ptrdiff_t(row) * b.linesize[plane], std::size_t(widths[plane]))
                != 0)
                return false;
    }
    return true;
}

// The mjpeg decoder opened with options against the decoder as the session opens it, in turn on
// the same frame: the ratio of the two (under 1: the options help) and how many frames came out
// different (an option that changes the picture is not one the session may take).
void DecoderOptions(benchmark::State& state, int width, int height, JpegContent content, const char* options)
{
    const std::vector<std::vector<std::uint8_t>> frames = MakeJpegFrames(width, height, kFreshFrames, content);
    PacketWriter writer(frames);
    RawDecoder plain(AV_CODEC_ID_MJPEG, width, height);
    std::optional<RawDecoder> opened;
    try {
        opened.emplace(AV_CODEC_ID_MJPEG, width, height, options);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    RawDecoder& tuned = *opened;
    AVFrame* plainFrame = av_frame_alloc();
    AVFrame* tunedFrame = av_frame_alloc();
    if (!plainFrame || !tunedFrame)
        throw std::bad_alloc();
    const double clock = ClockPairNanoseconds();
    FrameFigures figures;
    bool failed = false;
    double differing = 0;
    std::size_t index = 0;
    auto decode = [&](RawDecoder& decoder, AVFrame* frame) {
        const AVPacket& packet = writer.Write(index);
        const std::int64_t begin = ThreadCpuNanoseconds();
        failed |= avcodec_send_packet(decoder.Get(), &packet) < 0 || avcodec_receive_frame(decoder.Get(), frame) < 0;
        return double(ThreadCpuNanoseconds() - begin) - clock;
    };
    for (auto _ : state) {
        double plainNs = 0;
        double tunedNs = 0;
        if (index % 2 == 0) {
            plainNs = decode(plain, plainFrame);
            tunedNs = decode(tuned, tunedFrame);
        } else {
            tunedNs = decode(tuned, tunedFrame);
            plainNs = decode(plain, plainFrame);
        }
        figures.Add("plain_us", plainNs / 1e3);
        figures.Add("tuned_us", tunedNs / 1e3);
        figures.Add("ratio", tunedNs / plainNs);
        if (!failed && !SamePicture(*plainFrame, *tunedFrame))
            ++differing;
        av_frame_unref(plainFrame);
        av_frame_unref(tunedFrame);
        ++index;
    }
    av_frame_free(&plainFrame);
    av_frame_free(&tunedFrame);
    if (state.iterations() == 0)
        return;
    figures.Report(state, {"ratio"});
    state.counters["frame_cpu_us"] = state.counters["tuned_us"];
    state.counters["differing"] = differing / double(state.iterations());
    if (failed)
        state.SkipWithError("a decoder refused a frame");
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
    const FrameSize& hd = kJpegFrameSizes[0];
    for (const JpegPairedContent& content : kJpegPairedContents) {
        const JpegContent what = content.content;
        InProcessFrames(benchmark::RegisterBenchmark(JpegName(std::string("paired-") + content.name, hd).c_str(),
                            [what, hd](benchmark::State& state) { PairedWithLibjpeg(state, hd.width, hd.height, what); }),
            kPairedFrames);
        for (const JpegDecoderOption& option : kJpegDecoderOptions) {
            const char* options = option.options;
            InProcessFrames(benchmark::RegisterBenchmark(
                                JpegName(std::string("option-") + option.name + "-" + content.name, hd).c_str(),
                                [what, hd, options](benchmark::State& state) {
                                    DecoderOptions(state, hd.width, hd.height, what, options);
                                }),
                kPairedFrames);
        }
    }
}

} // namespace Bench
} // namespace Quenda
