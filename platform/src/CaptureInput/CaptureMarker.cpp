/*
 * Decides which video frames and audio samples carry the sync mark, and paints the marked frames.
 * The functions keep no state: each answer follows from the arguments alone, so the two streams
 * agree without talking to each other as long as they use the same period and origin. Time zero
 * carries no mark; the first comes one full period later.
 */
#include "CaptureMarker.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixdesc.h>
}

#include <cstddef>
#include <vector>

namespace Emulation {
namespace CaptureSources {

namespace {

constexpr std::int64_t kUsPerMs = 1000;
constexpr std::int64_t kClickMs = 1;
// White as each kind of format stores it: YUV's neutral chroma with limited-range or (the J
// formats) full-range luma; every component at full scale for RGB and grey.
constexpr std::uint32_t kYuvWhite[4] = {235, 128, 128, 255};
constexpr std::uint32_t kFullYuvWhite[4] = {255, 128, 128, 255};
constexpr std::uint32_t kFullWhite[4] = {255, 255, 255, 255};

} // namespace

bool CaptureMarker::IsMarkedFrame(std::int64_t pts, AVRational timeBase, AVRational frameRate, std::int64_t periodMs)
{
    if (periodMs <= 0 || frameRate.num <= 0 || frameRate.den <= 0)
        return false;
    const std::int64_t periodUs = periodMs * kUsPerMs;
    const std::int64_t atUs = av_rescale_q(pts, timeBase, AVRational{1, 1000000});
    const std::int64_t previousUs = atUs - av_rescale(1000000, frameRate.den, frameRate.num);
    if (atUs < periodUs)
        return false;
    // A mark lies in (previous frame, this frame]: floor division, the previous may be negative.
    const auto marksUpTo = [periodUs](std::int64_t us) { return us >= 0 ? us / periodUs : -1; };
    // With a 1000 ms period at 30 frames per second, the frame at 1000000 us counts 1 mark against
    // 0 at 966667 and is marked; the next, at 1033333, counts 1 against 1 and is not.
    return marksUpTo(atUs) > marksUpTo(previousUs);
}

int CaptureMarker::PaintWhite(AVFrame& frame)
{
    // The buffers may be shared with other references to the frame, which would turn white too
    // without a private copy.
    const int writable = av_frame_make_writable(&frame);
    if (writable < 0)
        return writable;
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    if (descriptor == nullptr)
        return AVERROR(EINVAL);
    const bool yuv = !(descriptor->flags & AV_PIX_FMT_FLAG_RGB) && descriptor->nb_components >= 3;
    const bool fullRange = format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P
        || format == AV_PIX_FMT_YUVJ444P || frame.color_range == AVCOL_RANGE_JPEG;
    const std::uint32_t* white = !yuv ? kFullWhite : fullRange ? kFullYuvWhite : kYuvWhite;
    // Component by component, so that every layout (planar, semi-planar, packed) is served.
    for (int component = 0; component < descriptor->nb_components; ++component) {
        const AVComponentDescriptor& comp = descriptor->comp[component];
        const bool chroma = yuv && (component == 1 || component == 2);
        // Rounds up so that odd sizes keep their last chroma column: width 5 at half resolution
        // gives 3.
        const int width = chroma ? AV_CEIL_RSHIFT(frame.width, descriptor->log2_chroma_w) : frame.width;
        const int height = chroma ? AV_CEIL_RSHIFT(frame.height, descriptor->log2_chroma_h) : frame.height;
        // The white tables hold 8-bit values, scaled up for deeper components: luma 235 becomes
        // 940 at 10 bits.
        const auto value = static_cast<std::uint16_t>(white[component] << (comp.depth > 8 ? comp.depth - 8 : 0));
        const std::vector<std::uint16_t> line(static_cast<std::size_t>(width), value);
        for (int y = 0; y < height; ++y)
            av_write_image_line2(line.data(), frame.data, frame.linesize, descriptor, 0, y, component, width, 2);
    }
    return 0;
}

bool CaptureMarker::IsClickSample(std::int64_t sampleIndex, int sampleRate, std::int64_t periodMs)
{
    if (periodMs <= 0 || sampleRate <= 0 || sampleIndex < 0)
        return false;
    const std::int64_t periodSamples = av_rescale(periodMs, sampleRate, 1000);
    // A short period at a low rate can round to no samples, 1 ms at 400 Hz for one, and the
    // division below needs a positive count.
    if (periodSamples <= 0)
        return false;
    const std::int64_t mark = sampleIndex / periodSamples;
    const std::int64_t into = sampleIndex - av_rescale(mark * periodMs, sampleRate, 1000);
    // At 44100 Hz with a 1000 ms period the first click covers samples 44100 to 44143, as 1 ms
    // rounds to 44 samples.
    return mark > 0 && into >= 0 && into < av_rescale(kClickMs, sampleRate, 1000);
}

} // namespace CaptureSources
} // namespace Emulation
