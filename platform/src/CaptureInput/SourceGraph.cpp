#include "SourceGraph.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <sstream>

namespace Emulation {
namespace CaptureSources {

namespace {

const char* PatternFilter(VideoPattern pattern)
{
    switch (pattern) {
    case VideoPattern::TestSource:
        return "testsrc";
    case VideoPattern::SmpteBars:
        return "smptebars";
    case VideoPattern::RgbTestSource:
        return "rgbtestsrc";
    case VideoPattern::Black:
        return "color=c=black";
    case VideoPattern::TestSource2:
    case VideoPattern::SensorNoise:
        break;
    }
    return "testsrc2";
}

} // namespace

std::string BuildVideoGraph(const VideoChoice& video, AVPixelFormat pixelFormat)
{
    std::ostringstream graph;
    graph << PatternFilter(video.pattern) << (video.pattern == VideoPattern::Black ? ":" : "=") << "size=" << video.width
          << "x" << video.height << ":rate=" << video.frameRate.num << "/" << video.frameRate.den;
    // Temporal and uniform: every sample of every frame differs, as a sensor's do.
    if (video.pattern == VideoPattern::SensorNoise)
        graph << ",noise=alls=12:allf=t+u";
    // testsrc2 and color draw straight into a planar format the graph negotiates for them, for a
    // YUV target one with subsampled chroma, and refuse it when the size is odd ("Picture size
    // 4x0 is invalid" for a frame one pixel high): they draw such a frame at full chroma, which
    // scale then subsamples.
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(pixelFormat);
    const bool drawn = video.pattern == VideoPattern::TestSource2 || video.pattern == VideoPattern::Black;
    if (drawn && descriptor != nullptr && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB)
        && (video.width % 2 != 0 || video.height % 2 != 0))
        graph << ",format=pix_fmts=yuv444p";
    graph << ",format=pix_fmts=" << av_get_pix_fmt_name(pixelFormat);
    // A DIB's rows run bottom-up; the decoder turns them over again from the stream's extradata.
    if (video.delivery.bottomUp)
        graph << ",vflip";
    graph << "[out0]";
    return graph.str();
}

} // namespace CaptureSources
} // namespace Emulation
