/*
 * Presents an AVFrame as video data while holding its own reference to the pixels. Create checks
 * the source and takes the reference, the destructor drops it, and the accessors read planes,
 * format and size from the held frame. The pixel aspect comes from the FrameInfo given to Create,
 * not from the frame.
 */
#include "MediaData/DataVideoFF.h"

#include "Core/Exception.h"
#include "Format/FormatException.h"

#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace Quenda {
namespace Proc {
namespace {

// Packed without row padding, as CopyTo writes it.
const int packedAlignment = 1;

} // namespace

IDataVideo::IDataVideo() = default;
IDataVideo::~IDataVideo() = default;

boost::intrusive_ptr<IDataVideo> DataVideoFF::Create(const AVFrame* source, const FrameInfo& info)
{
    if (!source || !source->data[0] || source->width <= 0 || source->height <= 0) {
        FormatException error;
        error << TagDescription("Video frame without pixels");
        BOOST_THROW_EXCEPTION(error);
    }
    AVFrame* frame = av_frame_alloc();
    // A decoder's frames are reference counted, so this shares their buffers.
    if (!frame || av_frame_ref(frame, source) < 0) {
        // av_frame_free accepts a null frame, so a failed allocation and a failed reference share
        // this path.
        av_frame_free(&frame);
        BOOST_THROW_EXCEPTION(Core::MemoryException("Unable to reference AVFrame", sizeof(AVFrame)));
    }
    return new DataVideoFF(frame, info);
}

// Takes ownership of the frame, which the destructor frees.
DataVideoFF::DataVideoFF(AVFrame* frame, const FrameInfo& info) : frame(frame), info(info)
{
}

DataVideoFF::~DataVideoFF()
{
    av_frame_free(&frame);
}

const std::uint8_t* DataVideoFF::GetData(int plane) const
{
    // The limit follows the format, not the size of FFmpeg's array: nv12 has 2 planes, so plane 2
    // gives null.
    if (plane < 0 || plane >= GetPlaneCount())
        return nullptr;
    return frame->data[plane];
}

int DataVideoFF::GetLineSize(int plane) const
{
    if (plane < 0 || plane >= GetPlaneCount())
        return 0;
    // This is the step from one row to the next and may include padding, so it can differ from the
    // bytes of visible pixels.
    return frame->linesize[plane];
}

int DataVideoFF::GetPlaneCount() const
{
    const int planes = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(frame->format));
    // libavutil reports an unknown format as a negative number. With 0 planes, GetData and
    // GetLineSize then refuse every index.
    return planes < 0 ? 0 : planes;
}

int DataVideoFF::GetWidth() const
{
    return frame->width;
}

int DataVideoFF::GetHeight() const
{
    return frame->height;
}

boost::rational<long long> DataVideoFF::GetPixelAspect() const
{
    // A zero denominator would make boost::rational throw, so an unknown shape counts as square.
    if (info.aspectNum == 0 || info.aspectDen == 0)
        return boost::rational<long long>(1, 1);
    return boost::rational<long long>(info.aspectNum, info.aspectDen);
}

std::size_t DataVideoFF::GetBufferSize() const
{
    const int size = av_image_get_buffer_size(
        static_cast<AVPixelFormat>(frame->format), frame->width, frame->height, packedAlignment);
    // An error becomes 0, which CopyTo takes as failure. A 640x480 yuv420p frame needs 640 * 480 *
    // 3 / 2 = 460800 bytes.
    return size < 0 ? 0 : static_cast<std::size_t>(size);
}

bool DataVideoFF::CopyTo(std::uint8_t* buffer, std::size_t size) const
{
    const std::size_t needed = GetBufferSize();
    if (!buffer || needed == 0 || size < needed)
        return false;
    return av_image_copy_to_buffer(buffer, static_cast<int>(size), frame->data, frame->linesize,
               static_cast<AVPixelFormat>(frame->format), frame->width, frame->height, packedAlignment)
        >= 0;
}

PixFmt DataVideoFF::GetPixelFormat() const
{
    return static_cast<PixFmt>(frame->format);
}

} // namespace Proc
} // namespace Quenda
