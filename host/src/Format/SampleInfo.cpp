/*
 * Fills a SampleInfo from format, rate and layout, deriving the other fields.
 */
#include "Format/SampleInfo.h"

#include "Format/SampleFmtRecord.h"

namespace Quenda {
namespace Proc {

void SampleInfo::Init(SampleFormats format, int rate, ChannelLayout layout)
{
    // Looked up first: an unknown format throws before any field has changed.
    const SampleFmtRecord& record = SampleFmtRecord::Find(format);
    sampleFormat = format;
    sampleRate = rate;
    channelLayout = layout;
    channels = ChannelLayoutChannels(layout);
    bitsPerSample = record.bitsPerSample;
    planar = record.planar;
}

} // namespace Proc
} // namespace Quenda
