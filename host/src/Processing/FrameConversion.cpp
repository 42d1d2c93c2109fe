/*
 * Chooses a conversion route once, in the constructor, and runs it on each frame. Full-range
 * sources are looked up among the range passes and others in the libyuv table; when the lookup
 * finds nothing, a libswscale context is made. Convert takes a pooled buffer, lays the planes out
 * in it, copies the frame's properties and runs the route. It does not check that the frame fits,
 * so callers must ask Matches first.
 */
#include "FrameConversion.h"

#include "Core/Exception.h"
#include "Processing/ProcessorException.h"

#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>

#include <string>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace Quenda {
namespace Proc {
namespace {

// SIMD rows of both libraries want aligned lines.
const int lineAlignment = 32;

std::string Name(AVPixelFormat format)
{
    // The name is null for an unknown format, and std::string must not be built from null.
    const char* name = av_get_pix_fmt_name(format);
    return name ? name : std::to_string(static_cast<int>(format));
}

[[noreturn]] void Fail(const std::string& description)
{
    ProcessorException error;
    error << TagDescription(description);
    BOOST_THROW_EXCEPTION(error);
}

// The JPEG formats are libswscale's way of saying full range; it converts them as it converts
// their plain twin with a full-range source.
AVPixelFormat PlainTwin(AVPixelFormat format)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        return AV_PIX_FMT_YUV411P;
    // Any other format is its own twin, so a result that differs from the argument marks a JPEG
    // format.
    default:
        return format;
    }
}

bool IsYuv(AVPixelFormat format)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    // Counts components, not planes: nv12 has 3 components in 2 planes and passes. Plain grey has
    // one, so a full-range tag on it is ignored.
    return descriptor != nullptr && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB) && descriptor->nb_components >= 3;
}

// The ranges are options of the context before it is initialised: set afterwards, libswscale's
// unscaled shortcuts (422 to 420 planar, for one) keep copying samples as they are.
SwsContext* MakeScale(int width, int height, AVPixelFormat source, AVPixelFormat target, bool fullRange)
{
    SwsContext* context = sws_alloc_context();
    if (context == nullptr)
        return nullptr;
    // Both sides get the same size, so only format and range change. The chain stops at the first
    // refused option.
    const bool set = av_opt_set_int(context, "srcw", width, 0) >= 0 && av_opt_set_int(context, "srch", height, 0) >= 0
        && av_opt_set_int(context, "dstw", width, 0) >= 0 && av_opt_set_int(context, "dsth", height, 0) >= 0
        && av_opt_set_int(context, "src_format", PlainTwin(source), 0) >= 0
        && av_opt_set_int(context, "dst_format", target, 0) >= 0
        && av_opt_set_int(context, "sws_flags", SWS_BILINEAR, 0) >= 0
        && av_opt_set_int(context, "src_range", fullRange && IsYuv(source) ? 1 : 0, 0) >= 0
        && av_opt_set_int(context, "dst_range", 0, 0) >= 0;
    // The caller sees only null, so a context that failed to initialise has to be freed here.
    if (!set || sws_init_context(context, nullptr, nullptr) < 0) {
        sws_freeContext(context);
        return nullptr;
    }
    return context;
}

} // namespace

bool FrameConversion::IsFullRange(const AVFrame& frame)
{
    const auto format = static_cast<AVPixelFormat>(frame.format);
    // A JPEG format is full range whatever its color_range tag says.
    if (PlainTwin(format) != format)
        return true;
    // A full-range tag on an RGB frame gives false, which keeps such frames on the ordinary libyuv
    // lookup.
    return frame.color_range == AVCOL_RANGE_JPEG && IsYuv(format);
}

// Members are initialised in the order of their declaration, so direct must stay declared after
// fullRange. It reads this->fullRange because the parameter of the same name can be false for a
// JPEG source, where the member is true.
FrameConversion::FrameConversion(AVPixelFormat source, int width, int height, AVPixelFormat target, bool fullRange)
    : sourceFormat(source),
      targetFormat(target),
      fullRange(fullRange || PlainTwin(source) != source),
      width(width),
      height(height),
      bufferSize(av_image_get_buffer_size(target, width, height, lineAlignment)),
      route(Route::Libswscale),
      direct(this->fullRange ? FindRangeConversion(source, target, height) : FindLibyuvConversion(source, target))
{
    if (direct)
        route = this->fullRange ? Route::RangePass : Route::Libyuv;
    const std::string what = "Cannot convert " + Name(source) + " " + std::to_string(width) + "x"
        + std::to_string(height) + " to " + Name(target);
    // bufferSize is negative when libavutil rejects the size or the format.
    if (width <= 0 || height <= 0 || bufferSize <= 0)
        Fail(what);
    if (!direct) {
        if (!sws_isSupportedInput(source) || !sws_isSupportedOutput(target))
            Fail(what);
        scale.reset(MakeScale(width, height, source, target, this->fullRange));
        if (!scale)
            Fail(what);
    }
    // The null allocator selects libavutil's default. A buffer returns to the pool when the last
    // frame using it lets go.
    pool.reset(av_buffer_pool_init(static_cast<std::size_t>(bufferSize), nullptr));
    if (!pool)
        BOOST_THROW_EXCEPTION(Core::MemoryException("Unable to allocate frame pool", bufferSize));
}

bool FrameConversion::Matches(
    AVPixelFormat source, int frameWidth, int frameHeight, AVPixelFormat target, bool full) const
{
    // Applies the same rule as the constructor. Without it, a JPEG source passed with full = false
    // would never match, and its conversion would be rebuilt for every frame.
    return source == sourceFormat && frameWidth == width && frameHeight == height && target == targetFormat
        && (full || PlainTwin(source) != source) == fullRange;
}

FramePtr FrameConversion::Convert(const AVFrame& source)
{
    FramePtr target(av_frame_alloc());
    if (!target)
        BOOST_THROW_EXCEPTION(Core::MemoryException("Unable to allocate memory for AVFrame struct", sizeof(AVFrame)));
    // Held in buf[0], the buffer is owned by the frame, so a later av_frame_ref shares it instead
    // of copying the pixels.
    target->buf[0] = av_buffer_pool_get(pool.get());
    if (!target->buf[0])
        BOOST_THROW_EXCEPTION(Core::MemoryException("Unable to allocate frame buffer", bufferSize));
    // av_frame_copy_props does not carry format or size, so they are set by hand.
    target->format = targetFormat;
    target->width = width;
    target->height = height;
    // The alignment must be the one bufferSize was computed with, or the planes could run past the
    // buffer. For 100x100 yuv420p the lines are 128 and 64 bytes: 128 * 100 + 2 * 64 * 50 = 19200
    // bytes.
    if (av_image_fill_arrays(target->data, target->linesize, target->buf[0]->data, targetFormat, width,
            height, lineAlignment)
        < 0)
        Fail("Cannot lay out a " + Name(targetFormat) + " frame");
    av_frame_copy_props(target.get(), &source);
    // Must follow the property copy, which brings over the source's range tag; a converted
    // full-range frame would otherwise still be marked full range.
    if (IsYuv(targetFormat))
        target->color_range = AVCOL_RANGE_MPEG;

    // The two routes report differently: direct functions return 0 on success, while sws_scale
    // returns the number of rows written.
    if (direct) {
        if (direct(source, *target) != 0)
            Fail("libyuv failed to convert " + Name(sourceFormat) + " to " + Name(targetFormat));
    } else if (sws_scale(scale.get(), source.data, source.linesize, 0, height, target->data, target->linesize)
        <= 0) {
        Fail("libswscale failed to convert " + Name(sourceFormat) + " to " + Name(targetFormat));
    }
    return target;
}

} // namespace Proc
} // namespace Quenda
