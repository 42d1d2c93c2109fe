// The bench's MJPEG per-frame rows as a program of their own, built for Linux and for Windows so
// that scripts/windows-bench.sh can time both builds on the very same JPEG bytes (written once,
// on Linux, by `write`). The rows are those of bench/JpegPathBench.cpp over the same support code
// (the session's stream processor with the host's converter, the mjpeg decoder opened as the
// session opens it, the same frame feed); Google Benchmark is not among the Windows dependencies,
// so its rule is kept by hand: five runs per row, each a per-frame mean of this thread's CPU, the
// median and the least and most of the five.
//
// Wine answers a thread's CPU time from the kernel's tick accounting, in steps of 10 ms (Linux in
// nanoseconds), so a frame cannot be timed alone there: each run is timed whole, at least a
// hundred clock steps long, and the feed's own rewriting of the packet, timed the same way, is
// taken out. The rows run in rounds (every row's first run, then every row's second, ...) so that
// a change of the machine's load in the sitting falls on every row alike.
//
//   kestrix-mjpeg-bench write FOLDER WIDTHxHEIGHT   the frames, as webcams send them (needs libjpeg)
//   kestrix-mjpeg-bench run FOLDER WIDTHxHEIGHT     every row, one tab-separated line each:
//     name, CPU ms per frame median, least, most, wall ms per frame median (the ratio row: ratios)

#include "support/BenchCapture.h"
#include "support/CpuClock.h"
#include "support/FrameFeed.h"
#include "support/RawFrames.h"
#if defined(KESTRIX_MJPEG_WRITER)
#include "support/JpegFrames.h"
#endif

#include "CaptureSession/VideoStreamProcessor.h"
#include "CaptureUtils/SteadyCaptureClock.h"
#include "FfmpegDeleters.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
}

#include <libyuv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace Quenda {
namespace Bench {
namespace {

constexpr int kRuns = 5;
constexpr double kLeastRunSeconds = 0.2;
constexpr int kLeastRunClockSteps = 100;
constexpr int kFramesWritten = kFreshFrames;

struct Size {
    int width = 0;
    int height = 0;
};

Size ParseSize(const std::string& text)
{
    int width = 0;
    int height = 0;
    char x = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &width, &x, &height, &rest) != 3 || x != 'x' || width < 16
        || height < 16 || width > 8192 || height > 8192 || width % 2 != 0)
        throw std::runtime_error("'" + text + "' is not a frame size WIDTHxHEIGHT (even width, 16 to 8192)");
    return Size{width, height};
}

std::string FramePath(const std::string& folder, int index)
{
    return folder + "/frame-" + std::to_string(index) + ".jpg";
}

std::vector<std::vector<std::uint8_t>> ReadFrames(const std::string& folder)
{
    std::vector<std::vector<std::uint8_t>> frames;
    for (int index = 0; index < kFramesWritten; ++index) {
        const std::string path = FramePath(folder, index);
        std::ifstream file(path, std::ios::binary);
        if (!file)
            throw std::runtime_error("cannot read " + path + " (written by `kestrix-mjpeg-bench write`)");
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        // A JPEG starts with SOI; anything else would be timed as the decoder's refusal.
        if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
            throw std::runtime_error(path + " is not a JPEG frame");
        frames.push_back(std::move(bytes));
    }
    return frames;
}

using Ffmpeg::FramePtr;

FramePtr MakeFrame()
{
    FramePtr frame(av_frame_alloc());
    if (!frame)
        throw std::bad_alloc();
    return frame;
}

// Every frame decodes, at the size given: a row would otherwise time the decoder's refusal, or
// convert with a size the picture does not have.
void CheckFrames(const std::vector<std::vector<std::uint8_t>>& frames, const std::string& folder, const Size& size)
{
    RawDecoder decoder(AV_CODEC_ID_MJPEG, size.width, size.height);
    const FramePtr frame = MakeFrame();
    for (std::size_t index = 0; index < frames.size(); ++index) {
        RawPacket packet(frames[index]);
        const std::string path = FramePath(folder, int(index));
        if (avcodec_send_packet(decoder.Get(), &packet.Get()) < 0 || avcodec_receive_frame(decoder.Get(), frame.get()) < 0)
            throw std::runtime_error(path + " does not decode as a JPEG frame");
        if (frame->width != size.width || frame->height != size.height)
            throw std::runtime_error(path + " is " + std::to_string(frame->width) + "x" + std::to_string(frame->height)
                + ", not the size given");
        av_frame_unref(frame.get());
    }
}

// The smallest step this thread's CPU clock takes: 1 ns or so on Linux, a tick under Wine.
double ClockStepSeconds()
{
    std::int64_t least = INT64_MAX;
    for (int step = 0; step < 3; ++step) {
        const std::int64_t begin = ThreadCpuNanoseconds();
        std::int64_t now = begin;
        while (now == begin)
            now = ThreadCpuNanoseconds();
        least = std::min(least, now - begin);
    }
    return double(least) / 1e9;
}

struct RunTime {
    double cpuPerFrame = 0;
    double wallPerFrame = 0;
};

// One row: work on the feed's packets, frame after frame. Main thread only.
class Row {
public:
    Row(std::string rowName, std::function<void(const AVPacket&)> rowWork, Frames kind,
        std::vector<std::vector<std::uint8_t>> frames, boost::intrusive_ptr<CountingVideoSink> rowSink)
        : name(std::move(rowName)), work(std::move(rowWork)), feed(std::move(frames), kind), sink(std::move(rowSink))
    {}
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;

    const std::string name;

    // Frames in turn until at least least seconds of this thread's CPU went by; the mean per frame.
    RunTime Run(double least)
    {
        typedef std::chrono::steady_clock Wall;
        const std::int64_t limit = std::int64_t(least * 1e9);
        const std::int64_t begin = ThreadCpuNanoseconds();
        const Wall::time_point wallBegin = Wall::now();
        std::int64_t frames = 0;
        std::int64_t end = begin;
        while (end - begin < limit) {
            work(feed.Next());
            ++frames;
            end = ThreadCpuNanoseconds();
        }
        const double wall = std::chrono::duration<double>(Wall::now() - wallBegin).count();
        processed += frames;
        return RunTime{double(end - begin) / 1e9 / double(frames), wall / double(frames)};
    }

    // A plug-in row's consumer got every frame the row processed.
    void CheckDelivered() const
    {
        if (sink && sink->Count() != std::uint64_t(processed))
            throw std::runtime_error(name + ": the consumer got " + std::to_string(sink->Count()) + " of "
                + std::to_string(processed) + " frames");
    }

private:
    std::function<void(const AVPacket&)> work;
    FrameFeed feed;
    boost::intrusive_ptr<CountingVideoSink> sink;
    std::int64_t processed = 0;
};

struct Figure {
    double median = 0;
    double least = 0;
    double most = 0;
};

Figure Summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return Figure{values[values.size() / 2], values.front(), values.back()};
}

// An image in yuv420p as libyuv writes it. Move-only.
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

// Every row's state, alive for the whole sitting; each failure names the row and what refused.
class Rows {
public:
    Rows(int frameWidth, int frameHeight, const std::vector<std::vector<std::uint8_t>>& jpegFrames)
        : width(frameWidth), height(frameHeight), frames(jpegFrames)
    {}

    void AddPlugin(const std::string& name, Frames kind)
    {
        auto decoder = std::make_shared<RawDecoder>(AV_CODEC_ID_MJPEG, width, height);
        auto processor = std::make_shared<Kestrix::DShow::VideoStreamProcessor>(
            BenchVideoSettings::Create(width, height, 30), Kestrix::SteadyCaptureClock::Create(), MakeConverter());
        RawPacket first(frames.front());
        if (processor->Prepare(decoder->Get(), first.Get()) != Kestrix::CaptureType::CAPTURE_TYPE_VIDEO)
            throw std::runtime_error(name + ": the first frame did not prepare the stream");
        const boost::intrusive_ptr<CountingVideoSink> sink = CountingVideoSink::Create();
        processor->GetSplitter()->AttachStream(sink);
        Add(name, kind, [decoder, processor](const AVPacket& packet) { processor->Process(decoder->Get(), packet); },
            sink);
    }

    void AddDecoder(const std::string& name)
    {
        auto decoder = std::make_shared<RawDecoder>(AV_CODEC_ID_MJPEG, width, height);
        std::shared_ptr<AVFrame> frame = MakeFrame();
        Add(name, Frames::Fresh, [this, name, decoder, frame](const AVPacket& packet) {
            Decode(name, *decoder, packet, *frame);
            av_frame_unref(frame.get());
        });
    }

    void AddDecoderThenLibyuv(const std::string& name)
    {
        auto decoder = std::make_shared<RawDecoder>(AV_CODEC_ID_MJPEG, width, height);
        std::shared_ptr<AVFrame> frame = MakeFrame();
        auto picture = std::make_shared<Picture>(width, height);
        Add(name, Frames::Fresh, [this, name, decoder, frame, picture](const AVPacket& packet) {
            Decode(name, *decoder, packet, *frame);
            if (libyuv::I422ToI420(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1],
                    frame->data[2], frame->linesize[2], picture->data[0], picture->lines[0], picture->data[1],
                    picture->lines[1], picture->data[2], picture->lines[2], width, height)
                != 0)
                throw std::runtime_error(name + ": libyuv refused the decoder's output");
            av_frame_unref(frame.get());
        });
    }

#if defined(KESTRIX_MJPEG_PEER)
    void AddLibyuv(const std::string& name, Frames kind)
    {
        auto picture = std::make_shared<Picture>(width, height);
        Add(name, kind, [this, name, picture](const AVPacket& packet) {
            if (libyuv::MJPGToI420(packet.data, std::size_t(packet.size), picture->data[0], picture->lines[0],
                    picture->data[1], picture->lines[1], picture->data[2], picture->lines[2], width, height, width,
                    height)
                != 0)
                throw std::runtime_error(name + ": libyuv refused a frame");
        });
    }
#endif

    // The feed's rewriting of the packet alone, which every fresh row's run includes.
    void AddFeed(const std::string& name) { Add(name, Frames::Fresh, [](const AVPacket&) {}); }

    std::vector<std::unique_ptr<Row>>& All() { return rows; }

private:
    void Add(const std::string& name, Frames kind, std::function<void(const AVPacket&)> work,
        boost::intrusive_ptr<CountingVideoSink> sink = nullptr)
    {
        rows.push_back(std::make_unique<Row>(name, std::move(work), kind, frames, std::move(sink)));
    }

    static void Decode(const std::string& name, RawDecoder& decoder, const AVPacket& packet, AVFrame& frame)
    {
        if (avcodec_send_packet(decoder.Get(), &packet) < 0 || avcodec_receive_frame(decoder.Get(), &frame) < 0)
            throw std::runtime_error(name + ": the decoder refused a frame");
    }

    int width;
    int height;
    const std::vector<std::vector<std::uint8_t>>& frames;
    std::vector<std::unique_ptr<Row>> rows;
};

void Print(const std::string& name, const Figure& cpu, double wall)
{
    std::printf("%s\t%.3f\t%.3f\t%.3f\t%.3f\n", name.c_str(), cpu.median, cpu.least, cpu.most, wall);
}

int RunRows(const std::string& folder, const Size& size)
{
    const std::vector<std::vector<std::uint8_t>> frames = ReadFrames(folder);
    CheckFrames(frames, folder, size);
    Rows rows(size.width, size.height, frames);
    rows.AddFeed("feed");
    rows.AddPlugin("plugin", Frames::Fresh);
    rows.AddPlugin("plugin-hot", Frames::Hot);
    rows.AddDecoder("decoder");
    rows.AddDecoderThenLibyuv("decoder-libyuv");
#if defined(KESTRIX_MJPEG_PEER)
    rows.AddLibyuv("libyuv", Frames::Fresh);
    rows.AddLibyuv("libyuv-hot", Frames::Hot);
#endif
    std::vector<std::unique_ptr<Row>>& all = rows.All();
    const double step = ClockStepSeconds();
    const double least = std::max(kLeastRunSeconds, kLeastRunClockSteps * step);
    std::printf("clock-step-ms\t%.6f\nrun-seconds\t%.3f\n", step * 1e3, least);
    std::fflush(stdout);

    // A run of every row first, untimed: the decoders' and the converter's first-frame set-up and
    // the pages of every buffer.
    for (const std::unique_ptr<Row>& row : all)
        row->Run(least / 10);
    std::vector<std::vector<RunTime>> times(all.size());
    for (int round = 0; round < kRuns; ++round)
        for (std::size_t index = 0; index < all.size(); ++index)
            times[index].push_back(all[index]->Run(least));

    // No figure of a row whose frames did not all arrive.
    for (const std::unique_ptr<Row>& row : all)
        row->CheckDelivered();

    const std::vector<RunTime>& feed = times[0];
    std::vector<std::vector<double>> cpu(all.size());
    for (std::size_t index = 1; index < all.size(); ++index) {
        const bool fresh = all[index]->name.find("-hot") == std::string::npos;
        std::vector<double> wall;
        for (int round = 0; round < kRuns; ++round) {
            const RunTime& time = times[index][std::size_t(round)];
            // The feed's copy is taken out of fresh rows only; the hot ones never rewrite.
            cpu[index].push_back((time.cpuPerFrame - (fresh ? feed[std::size_t(round)].cpuPerFrame : 0)) * 1e3);
            wall.push_back((time.wallPerFrame - (fresh ? feed[std::size_t(round)].wallPerFrame : 0)) * 1e3);
        }
        Print(all[index]->name, Summarise(cpu[index]), Summarise(wall).median);
    }
    {
        std::vector<double> feedCpu;
        std::vector<double> feedWall;
        for (const RunTime& time : feed) {
            feedCpu.push_back(time.cpuPerFrame * 1e3);
            feedWall.push_back(time.wallPerFrame * 1e3);
        }
        Print("feed", Summarise(feedCpu), Summarise(feedWall).median);
    }
#if defined(KESTRIX_MJPEG_PEER)
    // The plug-in's run over the peer's of the same round: a ratio of runs side by side in time.
    const auto find = [&](const std::string& name) {
        return std::size_t(std::find_if(all.begin(), all.end(), [&](const std::unique_ptr<Row>& r) { return r->name == name; }) - all.begin());
    };
    for (const auto& [ratio, plugin, peer] : {std::make_tuple("ratio", "plugin", "libyuv"),
             std::make_tuple("ratio-hot", "plugin-hot", "libyuv-hot")}) {
        std::vector<double> ratios;
        for (int round = 0; round < kRuns; ++round)
            ratios.push_back(cpu[find(plugin)][std::size_t(round)] / cpu[find(peer)][std::size_t(round)]);
        Print(ratio, Summarise(ratios), 0);
    }
#endif
    return 0;
}

#if defined(KESTRIX_MJPEG_WRITER)
int WriteFrames(const std::string& folder, const Size& size)
{
    const std::vector<std::vector<std::uint8_t>> frames = MakeJpegFrames(size.width, size.height, kFramesWritten);
    for (std::size_t index = 0; index < frames.size(); ++index) {
        const std::string path = FramePath(folder, int(index));
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(frames[index].data()), std::streamsize(frames[index].size()));
        if (!file.flush())
            throw std::runtime_error("cannot write " + path);
    }
    return 0;
}
#endif

int Usage()
{
    std::fprintf(stderr,
        "usage: kestrix-mjpeg-bench write FOLDER WIDTHxHEIGHT   (Linux build only)\n"
        "       kestrix-mjpeg-bench run FOLDER WIDTHxHEIGHT\n");
    return 2;
}

} // namespace
} // namespace Bench
} // namespace Quenda

int main(int argc, char** argv)
{
    using namespace Quenda::Bench;
    if (argc != 4)
        return Usage();
    const std::string command = argv[1];
    try {
        const Size size = ParseSize(argv[3]);
        av_log_set_level(AV_LOG_ERROR);
        if (command == "run")
            return RunRows(argv[2], size);
#if defined(KESTRIX_MJPEG_WRITER)
        if (command == "write")
            return WriteFrames(argv[2], size);
#else
        if (command == "write") {
            std::fprintf(stderr, "kestrix-mjpeg-bench: this build writes no frames (no libjpeg); write them on Linux\n");
            return 2;
        }
#endif
        std::fprintf(stderr, "kestrix-mjpeg-bench: unknown command '%s'\n", command.c_str());
        return Usage();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kestrix-mjpeg-bench: %s\n", error.what());
        return 1;
    }
}
