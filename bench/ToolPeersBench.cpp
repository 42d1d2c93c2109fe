// The same frames converted by the tools people reach for: the ffmpeg program (as it comes, and
// on one thread) and GStreamer's videoconvert (one thread, its default); for JPEG frames their
// decoders too. Each runs as its own process reading the frames from one file (in the page
// cache); its cost per frame is the CPU time the kernel accounted to it, less that of the same
// run without the conversion (which leaves the reading, parsing and start-up), divided by the
// frames: the median of kRuns such pairs, with the least and the most.

#include "support/BenchRegistry.h"
#include "support/ChildProcess.h"
#include "support/FrameFeed.h"
#include "support/FrameFile.h"
#include "support/JpegFrames.h"
#include "support/RawFrames.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace Quenda {
namespace Bench {

namespace {

// About 300 frames at 1080p, more for smaller ones, so that conversion outweighs the noise of
// starting the tool.
std::size_t FramesFor(const FrameSize& size)
{
    const std::size_t frames = std::size_t(300.0 * (1920.0 * 1080.0) / (double(size.width) * size.height));
    return std::max<std::size_t>(kFreshFrames, frames - frames % kFreshFrames);
}

std::string Geometry(const FrameSize& size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

const std::vector<std::string> kQuietFFmpeg = {"ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-loglevel", "error"};

std::vector<std::string> FFmpegRaw(const std::string& path, const FrameSize& size, bool convert, bool oneThread)
{
    std::vector<std::string> command = kQuietFFmpeg;
    if (oneThread)
        command.insert(command.end(), {"-filter_threads", "1", "-threads", "1"});
    command.insert(command.end(), {"-f", "rawvideo", "-pix_fmt", "yuyv422", "-video_size", Geometry(size),
        "-framerate", "30", "-i", path});
    if (oneThread)
        command.insert(command.end(), {"-threads", "1"});
    command.insert(command.end(), {"-pix_fmt", convert ? "yuv420p" : "yuyv422", "-f", "null", "-"});
    return command;
}

std::vector<std::string> GStreamerRaw(const std::string& path, const FrameSize& size, bool convert)
{
    const std::string frameBytes = std::to_string(size.width * size.height * 2);
    std::vector<std::string> command = {"gst-launch-1.0", "-q", "filesrc", "location=" + path,
        "blocksize=" + frameBytes, "!", "rawvideoparse",
        "width=" + std::to_string(size.width), "height=" + std::to_string(size.height), "format=yuy2",
        "framerate=30/1", "!"};
    if (convert)
        command.insert(command.end(), {"videoconvert", "n-threads=1", "!", "video/x-raw,format=I420", "!"});
    command.push_back("fakesink");
    return command;
}

// JPEG frames: the plain run reads and parses them, the measured one decodes and converts too.
std::vector<std::string> FFmpegJpeg(const std::string& path, const FrameSize&, bool convert, bool oneThread)
{
    std::vector<std::string> command = kQuietFFmpeg;
    if (oneThread)
        command.insert(command.end(), {"-filter_threads", "1", "-threads", "1"});
    command.insert(command.end(), {"-f", "mjpeg", "-framerate", "30", "-i", path});
    if (convert)
        command.insert(command.end(), {"-pix_fmt", "yuv420p"});
    else
        command.insert(command.end(), {"-c:v", "copy"});
    command.insert(command.end(), {"-f", "null", "-"});
    return command;
}

std::vector<std::string> GStreamerJpeg(const std::string& path, const FrameSize&, bool convert)
{
    // jpegdec finds the frames in the byte stream itself (jpegparse is not in the base plug-ins),
    // so its figure holds the parsing that the ffmpeg tool's plain run keeps.
    std::vector<std::string> command = {"gst-launch-1.0", "-q", "filesrc", "location=" + path, "!"};
    if (convert)
        command.insert(command.end(),
            {"jpegdec", "!", "videoconvert", "n-threads=1", "!", "video/x-raw,format=I420", "!"});
    command.push_back("fakesink");
    return command;
}

typedef std::function<std::vector<std::string>(const std::string& path, bool convert)> CommandMaker;
typedef std::vector<std::vector<std::uint8_t>> (*FrameMaker)(const FrameSize& size);

std::vector<std::vector<std::uint8_t>> RawFrames(const FrameSize& size)
{
    std::vector<std::vector<std::uint8_t>> frames;
    for (int seed = 0; seed < kFreshFrames; ++seed)
        frames.push_back(MakeRawFrame(AV_PIX_FMT_YUYV422, size.width, size.height, seed));
    return frames;
}

std::vector<std::vector<std::uint8_t>> JpegFrames(const FrameSize& size)
{
    return MakeJpegFrames(size.width, size.height, kFreshFrames);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void ToolPeer(benchmark::State& state, const std::string& tool, const CommandMaker& makeCommand, FrameMaker makeFrames,
    const FrameSize& size)
{
    if (!ToolAvailable(tool)) {
        for (auto _ : state) {
        }
        state.SkipWithError((tool + " not installed (bash scripts/setup.sh bench)").c_str());
        return;
    }
    const std::size_t count = FramesFor(size);
    const FrameFile file(makeFrames(size), count);
    if (!file.Ok()) {
        for (auto _ : state) {
        }
        state.SkipWithError("cannot write the frames to TMPDIR (or /tmp)");
        return;
    }
    std::vector<double> differences;
    std::vector<double> converted;
    for (auto _ : state) {
        for (int pair = 0; pair < kRuns; ++pair) {
            const ChildCost with = RunChild(makeCommand(file.Path(), true));
            const ChildCost without = RunChild(makeCommand(file.Path(), false));
            if (!with.ran || !without.ran) {
                state.SkipWithError((with.ran ? without.failure : with.failure).c_str());
                return;
            }
            differences.push_back((with.cpuSeconds - without.cpuSeconds) * 1e6 / double(count));
            converted.push_back(with.cpuSeconds * 1e6 / double(count));
        }
    }
    state.counters["frame_cpu_us"] = Median(differences);
    state.counters["frame_cpu_min_us"] = *std::min_element(differences.begin(), differences.end());
    state.counters["frame_cpu_max_us"] = *std::max_element(differences.begin(), differences.end());
    state.counters["run_cpu_us"] = Median(converted);
    state.counters["frames"] = double(count);
}

void RegisterPeer(const std::string& name, const std::string& tool, CommandMaker maker, FrameMaker frames,
    const FrameSize& size)
{
    Once(benchmark::RegisterBenchmark(name.c_str(),
        [tool, maker, frames, size](benchmark::State& state) { ToolPeer(state, tool, maker, frames, size); }));
}

} // namespace

void RegisterToolPeerBenchmarks()
{
    for (const FrameSize& size : kFrameSizes) {
        RegisterPeer(VideoName("ffmpeg-tool", size), "ffmpeg",
            [size](const std::string& path, bool convert) { return FFmpegRaw(path, size, convert, false); }, &RawFrames,
            size);
        RegisterPeer(VideoName("ffmpeg-tool-1thread", size), "ffmpeg",
            [size](const std::string& path, bool convert) { return FFmpegRaw(path, size, convert, true); }, &RawFrames,
            size);
        RegisterPeer(VideoName("gst-videoconvert", size), "gst-launch-1.0",
            [size](const std::string& path, bool convert) { return GStreamerRaw(path, size, convert); }, &RawFrames, size);
    }
    for (const FrameSize& size : kJpegFrameSizes) {
        RegisterPeer(JpegName("ffmpeg-tool", size), "ffmpeg",
            [size](const std::string& path, bool convert) { return FFmpegJpeg(path, size, convert, false); },
            &JpegFrames, size);
        RegisterPeer(JpegName("ffmpeg-tool-1thread", size), "ffmpeg",
            [size](const std::string& path, bool convert) { return FFmpegJpeg(path, size, convert, true); },
            &JpegFrames, size);
        RegisterPeer(JpegName("gst-jpegdec", size), "gst-launch-1.0",
            [size](const std::string& path, bool convert) { return GStreamerJpeg(path, size, convert); }, &JpegFrames,
            size);
    }
}

} // namespace Bench
} // namespace Quenda
