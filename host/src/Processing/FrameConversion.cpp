#include "FrameConversion.h"

#include "Core/Exception.h"
#include "Processing/ProcessorException.h"

#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>

#include <string>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace Quenda {
namespace Proc {
namespace {

// SIMD rows of both libraries want aligned lines.
const int lineAlignment = 32;

std::string Name(AVPixelFormat format)
{
    const char* name = av_get_pix_fmt_name(format);
    return name ? name : std::to_string(static_cast<int>(format));
}

[[noreturn]] void Fail(const std::string& description)
{
    ProcessorException error;
    error << TagDescription(description);
    BOOST_THROW_EXCEPTION(error);
}

} // namespace

FrameConversion::FrameConversion(AVPixelFormat source, int width, int height, AVPixelFormat target)
    : sourceFormat(source),
      targetFormat(target),
      width(width),
      height(height),
      bufferSize(av_image_get_buffer_size(target, width, height, lineAlignment)),
      libyuv(FindLibyuvConversion(source, target))
{
    const std::string what = "Cannot convert " + Name(source) + " " + std::to_string(width) + "x"
        + std::to_string(height) + " to " + Name(target);
    if (width <= 0 || height <= 0 || bufferSize <= 0)
        Fail(what);
    if (!libyuv) {
        if (!sws_isSupportedInput(source) || !sws_isSupportedOutput(target))
            Fail(what);
        scale.reset(sws_getContext(
            width, height, source, width, height, target, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!scale)
            Fail(what);
    }
    pool.reset(av_buffer_pool_init(static_cast<std::size_t>(bufferSize), nullptr));
    if (!pool)
        BOOST_THROW_EXCEPTION(Core::MemoryException("Unable to allocate frame pool", bufferSize));
}

bool FrameConversion::Matches(AVPixelFormat source, int frameWidth, int frameHeight, AVPixelFormat target) const
{
    return source == sourceFormat && frameWidth == width && frameHeight == height && target == targetFormat;
}

FramePtr FrameConversion::Convert(const AVFrame& source)
{
    FramePtr target(av_frame_alloc());
    if (!target)
        BOOST_THROW_EXCEPTION(Core::MemoryException("Unable to allocate memory for AVFrame struct", sizeof(AVFrame)));
    target->buf[0] = av_buffer_pool_get(pool.get());
    if (!target->buf[0])
        BOOST_THROW_EXCEPTION(Core::MemoryException("Unable to allocate frame buffer", bufferSize));
    target->format = targetFormat;
    target->width = width;
    target->height = height;
    if (av_image_fill_arrays(target->data, target->linesize, target->buf[0]->data, targetFormat, width,
            height, lineAlignment)
        < 0)
        Fail("Cannot lay out a " + Name(targetFormat) + " frame");
    av_frame_copy_props(target.get(), &source);

    if (libyuv) {
        if (libyuv(source, *target) != 0)
            Fail("libyuv failed to convert " + Name(sourceFormat) + " to " + Name(targetFormat));
    } else if (sws_scale(scale.get(), source.data, source.linesize, 0, height, target->data, target->linesize)
        <= 0) {
        Fail("libswscale failed to convert " + Name(sourceFormat) + " to " + Name(targetFormat));
    }
    return target;
}

} // namespace Proc
} // namespace Quenda
