#pragma once

#include <cstdint>

namespace Quenda {
namespace Proc {

// Geometry of a video frame: size and pixel (sample) aspect ratio. Built with braces in this
// order: width, height, aspect numerator, aspect denominator.
struct FrameInfo {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t aspectNum;
    std::uint32_t aspectDen;
};

inline bool operator==(const FrameInfo& left, const FrameInfo& right)
{
    return left.width == right.width && left.height == right.height
        && left.aspectNum == right.aspectNum && left.aspectDen == right.aspectDen;
}

inline bool operator!=(const FrameInfo& left, const FrameInfo& right)
{
    return !(left == right);
}

} // namespace Proc
} // namespace Quenda
