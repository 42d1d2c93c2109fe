#pragma once

#include "Core/HostApi.h"
#include "Format/ChannelLayout.h"
#include "Format/SampleFormats.h"

namespace Quenda {
namespace Proc {

// What an audio buffer of a format holds. A plain value; any thread.
struct QUENDA_HOST_API SampleInfo {
    SampleFormats sampleFormat = SAMPLE_FMT_NONE;
    int sampleRate = 0;
    ChannelLayout channelLayout = CH_LAYOUT_NONE;
    int channels = 0;
    // 0 for SAMPLE_FMT_NONE: no sample size is known.
    int bitsPerSample = 0;
    bool planar = false;

    // Fills every field from the three values. Throws FormatException for a sample format that
    // SampleFmtRecord does not know.
    void Init(SampleFormats format, int rate, ChannelLayout layout);
};

} // namespace Proc
} // namespace Quenda
