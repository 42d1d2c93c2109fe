#pragma once

#include <cstdint>

namespace Quenda {
namespace Kestrix {

// Device categories, device and settings types, and stream masks share these flags.
struct CaptureType {
    enum Values : std::uint32_t {
        CAPTURE_TYPE_AUDIO = 2,
        CAPTURE_TYPE_VIDEO = 4,
        // In a settings mask only: put a default copy of the first match in front.
        CAPTURE_TYPE_DEFAULT = 8,
    };
};

} // namespace Kestrix
} // namespace Quenda
