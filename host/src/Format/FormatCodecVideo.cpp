#include "FormatCodecVideo.h"

namespace Quenda {
namespace Proc {

IFormatCodecVideo::IFormatCodecVideo() = default;
IFormatCodecVideo::~IFormatCodecVideo() = default;

boost::intrusive_ptr<IFormatCodecVideo> IFormatCodecVideo::Create()
{
    return new FormatCodecVideo();
}

boost::intrusive_ptr<IFormatCodecVideo> FormatCodecVideo::Clone() const
{
    // The copied RefCountImpl starts at 0: the clone is owned by the returned pointer alone.
    return new FormatCodecVideo(*this);
}

void FormatCodecVideo::InitByPixelAspect(
    std::uint32_t newWidth, std::uint32_t newHeight, std::uint32_t aspectNum, std::uint32_t aspectDen)
{
    width = newWidth;
    height = newHeight;
    // Decoders report 0/1 (or 0/0) when a stream says nothing of its pixel shape.
    if (aspectNum == 0 || aspectDen == 0)
        pixelAspect = boost::rational<long long>(1, 1);
    else
        pixelAspect = boost::rational<long long>(aspectNum, aspectDen);
}

boost::rational<long long> FormatCodecVideo::GetDisplayAspect() const
{
    if (height == 0)
        return boost::rational<long long>(0, 1);
    return pixelAspect * boost::rational<long long>(width, height);
}

FrameInfo FormatCodecVideo::GetFrameInfo() const
{
    return FrameInfo{width, height, static_cast<std::uint32_t>(pixelAspect.numerator()),
        static_cast<std::uint32_t>(pixelAspect.denominator())};
}

} // namespace Proc
} // namespace Quenda
