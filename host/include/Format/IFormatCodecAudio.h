#pragma once

#include "Core/HostApi.h"
#include "Core/IRefCountable.h"
#include "Format/ChannelLayout.h"
#include "Format/SampleFormats.h"
#include "Format/SampleInfo.h"

#include <boost/intrusive_ptr.hpp>

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace Quenda {
namespace Proc {

// An audio format: codec, sample rate, channel layout, sample format. A plain value object
// without locks: whoever shares one must not change it while another thread reads it; Clone
// gives a copy of one's own.
class QUENDA_HOST_API IFormatCodecAudio : public virtual IRefCountable {
public:
    // A new object of its own: no codec, rate 0, no layout, no sample format.
    static boost::intrusive_ptr<IFormatCodecAudio> Create();
    // A new, unshared object with every value of this one.
    virtual boost::intrusive_ptr<IFormatCodecAudio> Clone() const = 0;

    virtual void SetCodecId(AVCodecID codecId) = 0;
    virtual AVCodecID GetCodecId() const = 0;
    virtual void SetSampleRate(int sampleRate) = 0;
    virtual int GetSampleRate() const = 0;
    virtual void SetChannelLayout(ChannelLayout layout) = 0;
    virtual ChannelLayout GetChannelLayout() const = 0;
    virtual void SetSampleFormat(SampleFormats format) = 0;
    virtual SampleFormats GetSampleFormat() const = 0;
    virtual void SetBitRate(std::int64_t bitRate) = 0;
    virtual std::int64_t GetBitRate() const = 0;
    // The channel count of the layout.
    virtual int GetChannels() const = 0;
    // SampleInfo::Init of the sample format, rate and layout.
    virtual SampleInfo GetSampleInfo() const = 0;

protected:
    IFormatCodecAudio();
    ~IFormatCodecAudio() override;
};

} // namespace Proc
} // namespace Quenda
