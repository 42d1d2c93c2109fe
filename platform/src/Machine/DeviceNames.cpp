/*
 * Turns the enumerations of the device description into fixed lowercase names; the results are
 * string literals, so callers need not free them and may keep them.
 */
#include "Emulation/Device.h"

namespace Emulation {

const char* CategoryName(Category category)
{
    // Anything but Audio counts as video.
    return category == Category::Audio ? "audio" : "video";
}

const char* PixelFormatName(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Yuyv422: return "yuyv422";
    case PixelFormat::Uyvy422: return "uyvy422";
    case PixelFormat::Nv12: return "nv12";
    case PixelFormat::Yuv420p: return "yuv420p";
    case PixelFormat::Rgb24: return "rgb24";
    case PixelFormat::Bgr24: return "bgr24";
    case PixelFormat::Bgr0: return "bgr0";
    case PixelFormat::Gray: return "gray";
    }
    // Reached only by a value outside the enumerators; it falls back to the Yuyv422 name so the
    // function still returns a string.
    return "yuyv422";
}

const char* VideoPatternName(VideoPattern pattern)
{
    switch (pattern) {
    case VideoPattern::TestSrc: return "testsrc";
    case VideoPattern::TestSrc2: return "testsrc2";
    case VideoPattern::SmpteBars: return "smptebars";
    case VideoPattern::RgbTestSrc: return "rgbtestsrc";
    case VideoPattern::Color: return "color";
    case VideoPattern::Noise: return "noise";
    }
    return "testsrc";
}

const char* AudioSignalName(AudioSignal signal)
{
    return signal == AudioSignal::Silence ? "anullsrc" : "sine";
}

} // namespace Emulation
