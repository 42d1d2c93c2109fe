/*
 * Holds the parameters of an audio stream as plain values that the setters overwrite without a
 * check. The channel count and the SampleInfo are not stored: each call works them out from the
 * current fields, so they follow the latest setters. Clone copies the values into a new object
 * with its own reference count.
 */
#pragma once

#include "Core/RefCountImpl.h"
#include "Format/IFormatCodecAudio.h"

namespace Quenda {
namespace Proc {

class FormatCodecAudio : public virtual IFormatCodecAudio {
public:
    QUENDA_IMPLEMENT_REFCOUNT(refCount)

    boost::intrusive_ptr<IFormatCodecAudio> Clone() const override;
    void SetCodecId(AVCodecID value) override { codecId = value; }
    AVCodecID GetCodecId() const override { return codecId; }
    void SetSampleRate(int value) override { sampleRate = value; }
    int GetSampleRate() const override { return sampleRate; }
    void SetChannelLayout(ChannelLayout value) override { channelLayout = value; }
    ChannelLayout GetChannelLayout() const override { return channelLayout; }
    void SetSampleFormat(SampleFormats value) override { sampleFormat = value; }
    SampleFormats GetSampleFormat() const override { return sampleFormat; }
    void SetBitRate(std::int64_t value) override { bitRate = value; }
    std::int64_t GetBitRate() const override { return bitRate; }
    int GetChannels() const override;
    SampleInfo GetSampleInfo() const override;

private:
    RefCountImpl refCount;
    AVCodecID codecId = AV_CODEC_ID_NONE;
    int sampleRate = 0;
    ChannelLayout channelLayout = CH_LAYOUT_NONE;
    // The sample format table has a record for this default, so the lookup behind GetSampleInfo
    // gives 0 bits on a fresh object instead of throwing.
    SampleFormats sampleFormat = SAMPLE_FMT_NONE;
    std::int64_t bitRate = 0;
};

} // namespace Proc
} // namespace Quenda
