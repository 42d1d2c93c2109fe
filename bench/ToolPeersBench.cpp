// The same frames converted by the tools people reach for: the ffmpeg program and GStreamer's
// videoconvert. Each runs as its own process reading the raw frames from one file (in the page
// cache); its cost per frame is the CPU time the kernel accounted to it, less that of the
// same run without the conversion (which leaves the reading, parsing and start-up), divided by
// the frames.

#include "support/BenchRegistry.h"
#include "support/ChildProcess.h"
#include "support/RawFrames.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace Quenda {
namespace Bench {

namespace {

// Pairs of runs, with and without conversion in turn. The least of each kind is kept: what
// disturbs a run on a shared machine only ever adds to its time.
constexpr int kPairs = 4;
constexpr int kDistinctFrames = 4;

// About 300 frames at 1080p, more for smaller ones, so that conversion outweighs the noise of
// starting the tool.
std::size_t FramesFor(const FrameSize& size)
{
    const std::size_t frames = std::size_t(300.0 * (1920.0 * 1080.0) / (double(size.width) * size.height));
    return frames - frames % kDistinctFrames;
}

// All the frames of a run in one file, the distinct ones in turn; removed at the end.
class FrameFile {
public:
    explicit FrameFile(const FrameSize& size)
    {
        char pattern[] = "/tmp/kestrix-bench-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0)
            return;
        path = pattern;
        std::vector<std::vector<std::uint8_t>> frames;
        for (int seed = 0; seed < kDistinctFrames; ++seed)
            frames.push_back(MakeRawFrame(AV_PIX_FMT_YUYV422, size.width, size.height, seed));
        ok = WriteFrames(fd, frames, FramesFor(size));
        close(fd);
    }
    ~FrameFile()
    {
        if (!path.empty())
            std::remove(path.c_str());
    }
    FrameFile(const FrameFile&) = delete;
    FrameFile& operator=(const FrameFile&) = delete;

    bool Ok() const { return ok; }
    const std::string& Path() const { return path; }

private:
    std::string path;
    bool ok = false;
};

typedef std::vector<std::string> (*CommandMaker)(const FrameFile& file, const FrameSize& size, bool convert);

std::vector<std::string> FFmpegCommand(const FrameFile& file, const FrameSize& size, bool convert)
{
    const std::string geometry = std::to_string(size.width) + "x" + std::to_string(size.height);
    return {"ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "yuyv422", "-video_size", geometry, "-framerate", "30", "-i", file.Path(),
        "-pix_fmt", convert ? "yuv420p" : "yuyv422", "-f", "null", "-"};
}

std::vector<std::string> GStreamerCommand(const FrameFile& file, const FrameSize& size, bool convert)
{
    const std::string frameBytes = std::to_string(size.width * size.height * 2);
    std::vector<std::string> command = {"gst-launch-1.0", "-q", "filesrc", "location=" + file.Path(),
        "blocksize=" + frameBytes, "!", "rawvideoparse",
        "width=" + std::to_string(size.width), "height=" + std::to_string(size.height), "format=yuy2",
        "framerate=30/1", "!"};
    if (convert)
        command.insert(command.end(), {"videoconvert", "!", "video/x-raw,format=I420", "!"});
    command.push_back("fakesink");
    return command;
}

void ToolPeer(benchmark::State& state, const std::string& tool, CommandMaker makeCommand, const FrameSize& size)
{
    if (!ToolAvailable(tool)) {
        for (auto _ : state) {
        }
        state.SkipWithError((tool + " not installed (bash scripts/setup.sh bench)").c_str());
        return;
    }
    const FrameFile file(size);
    if (!file.Ok()) {
        for (auto _ : state) {
        }
        state.SkipWithError("cannot write the frames to /tmp");
        return;
    }
    const std::size_t count = FramesFor(size);
    double convertedCpu = 1e300;
    double plainCpu = 1e300;
    for (auto _ : state) {
        for (int pair = 0; pair < kPairs; ++pair) {
            const ChildCost converted = RunChild(makeCommand(file, size, true));
            const ChildCost plain = RunChild(makeCommand(file, size, false));
            if (!converted.ran || !plain.ran) {
                state.SkipWithError((converted.ran ? plain.failure : converted.failure).c_str());
                return;
            }
            convertedCpu = std::min(convertedCpu, converted.cpuSeconds);
            plainCpu = std::min(plainCpu, plain.cpuSeconds);
        }
    }
    state.counters["frame_cpu_us"] = (convertedCpu - plainCpu) * 1e6 / double(count);
    state.counters["run_cpu_us"] = convertedCpu * 1e6 / double(count);
    state.counters["frames"] = double(count);
}

} // namespace

void RegisterToolPeerBenchmarks()
{
    for (const FrameSize& size : kFrameSizes) {
        Once(benchmark::RegisterBenchmark(VideoName("ffmpeg-tool", size).c_str(),
            [size](benchmark::State& state) { ToolPeer(state, "ffmpeg", &FFmpegCommand, size); }));
        Once(benchmark::RegisterBenchmark(VideoName("gst-videoconvert", size).c_str(),
            [size](benchmark::State& state) { ToolPeer(state, "gst-launch-1.0", &GStreamerCommand, size); }));
    }
}

} // namespace Bench
} // namespace Quenda
