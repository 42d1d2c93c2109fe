#pragma once

#include "Core/HostApi.h"
#include "Format/PixFmt.h"

#include <string>

namespace Quenda {
namespace Proc {

// What the host knows of a pixel format. Descriptions live for the whole process.
struct QUENDA_HOST_API PixFmtDescription {
    PixFmt format;
    // FFmpeg's name ("yuv420p", "nv12"...), "none" for PIX_FMT_NONE.
    std::string name;
    // Bits of one pixel summed over all planes, 0 for PIX_FMT_NONE.
    int bitsPerPixel;
    int planes;

    // The description of every pixel format this FFmpeg knows, PIX_FMT_NONE included;
    // FormatException for any other value. Any thread.
    static const PixFmtDescription& Find(PixFmt format);
};

} // namespace Proc
} // namespace Quenda
