#include "FormatCodecAudio.h"

namespace Quenda {
namespace Proc {

IFormatCodecAudio::IFormatCodecAudio() = default;
IFormatCodecAudio::~IFormatCodecAudio() = default;

boost::intrusive_ptr<IFormatCodecAudio> IFormatCodecAudio::Create()
{
    return new FormatCodecAudio();
}

boost::intrusive_ptr<IFormatCodecAudio> FormatCodecAudio::Clone() const
{
    // The copied RefCountImpl starts at 0: the clone is owned by the returned pointer alone.
    return new FormatCodecAudio(*this);
}

int FormatCodecAudio::GetChannels() const
{
    return ChannelLayoutChannels(channelLayout);
}

SampleInfo FormatCodecAudio::GetSampleInfo() const
{
    SampleInfo info;
    info.Init(sampleFormat, sampleRate, channelLayout);
    return info;
}

} // namespace Proc
} // namespace Quenda
