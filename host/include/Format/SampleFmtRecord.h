#pragma once

#include "Core/HostApi.h"
#include "Format/SampleFormats.h"

#include <string>

namespace Quenda {
namespace Proc {

// One row of the host's sample-format table. Rows live for the whole process.
struct QUENDA_HOST_API SampleFmtRecord {
    SampleFormats format;
    // FFmpeg's name ("u8", "s16", "flt"...), "none" for SAMPLE_FMT_NONE.
    std::string name;
    int bitsPerSample;
    bool planar;

    // The row of a known format, SAMPLE_FMT_NONE included; FormatException for any other value.
    // Any thread.
    static const SampleFmtRecord& Find(SampleFormats format);
};

} // namespace Proc
} // namespace Quenda
