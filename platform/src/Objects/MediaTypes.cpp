/*
 * Builds the media types and capability records that the emulated pins hand out, from the
 * Capability values of a device description. For a media type, a full format block is first laid
 * out in a vector, then cut or padded to the size the description asks for, and last copied into
 * task memory. The two record functions only fill structs by value and allocate nothing.
 */
#include "Objects/MediaTypes.h"

#include "Runtime/Stats.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Emulation {
namespace {

constexpr ULONG videoInfo2Size = 112; // VIDEOINFOHEADER2; its extra fields stay zero here

// Gives an empty vector for a format type other than the three handled here, so such a media type
// has no format block unless formatBlockSize asks for one, which is then all zeros.
std::vector<BYTE> FullBlock(const Capability& capability)
{
    std::vector<BYTE> block;
    if (IsEqualGUID(capability.formatType, FORMAT_WaveFormatEx)) {
        WAVEFORMATEX wave{};
        wave.wFormatTag = WAVE_FORMAT_PCM;
        wave.nChannels = capability.channels;
        wave.nSamplesPerSec = capability.sampleRate;
        wave.wBitsPerSample = capability.bitsPerSample;
        // Bits are rounded up to whole bytes per sample: 2 channels of 24 bits give 2 * 3 = 6
        // bytes per frame, and at 48000 Hz 288000 bytes per second.
        wave.nBlockAlign = static_cast<WORD>(capability.channels * ((capability.bitsPerSample + 7) / 8));
        wave.nAvgBytesPerSec = wave.nSamplesPerSec * wave.nBlockAlign;
        block.resize(sizeof wave);
        std::memcpy(block.data(), &wave, sizeof wave);
    } else if (IsEqualGUID(capability.formatType, FORMAT_VideoInfo) || IsEqualGUID(capability.formatType, FORMAT_VideoInfo2)) {
        VIDEOINFOHEADER header{};
        header.rcSource = {0, 0, capability.width, capability.height};
        header.rcTarget = header.rcSource;
        header.AvgTimePerFrame = capability.minFrameInterval;
        header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        header.bmiHeader.biWidth = capability.width;
        header.bmiHeader.biHeight = capability.height;
        header.bmiHeader.biPlanes = 1;
        // For FOURCC subtypes such as YUY2 and MJPG, Data1 of the GUID is the four-character code
        // itself.
        header.bmiHeader.biCompression = capability.subtype.Data1;
        const bool second = IsEqualGUID(capability.formatType, FORMAT_VideoInfo2);
        block.resize(second ? videoInfo2Size : sizeof header);
        // VIDEOINFOHEADER2 puts the same rectangles and rates first; its bitmap header sits
        // at the end, which is all a reader of either looks at.
        std::memcpy(block.data(), &header, sizeof header - sizeof header.bmiHeader);
        // Counting from the end serves both layouts: the 40-byte bitmap header lands at offset 48
        // of the 88-byte VIDEOINFOHEADER and at 72 of the 112-byte second form.
        std::memcpy(block.data() + block.size() - sizeof header.bmiHeader, &header.bmiHeader, sizeof header.bmiHeader);
    }
    return block;
}

} // namespace

AM_MEDIA_TYPE* NewMediaType(const GUID& majorType, const GUID& subtype, const GUID& formatType,
    const void* block, ULONG blockSize)
{
    auto* mediaType = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!mediaType)
        return nullptr;
    // Zeroing keeps pbFormat null and cbFormat 0 when no block is wanted, and pUnk null.
    std::memset(mediaType, 0, sizeof *mediaType);
    mediaType->majortype = majorType;
    mediaType->subtype = subtype;
    mediaType->formattype = formatType;
    mediaType->bFixedSizeSamples = TRUE;
    if (blockSize > 0) {
        mediaType->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(blockSize));
        // The struct is freed here because the caller gets only null and could not free it. A
        // failed call is not counted either.
        if (!mediaType->pbFormat) {
            CoTaskMemFree(mediaType);
            return nullptr;
        }
        std::memset(mediaType->pbFormat, 0, blockSize);
        if (block)
            std::memcpy(mediaType->pbFormat, block, blockSize);
        mediaType->cbFormat = blockSize;
    }
    Stats::Count(Stats::Get().mediaTypesHandedOut);
    return mediaType;
}

AM_MEDIA_TYPE* NewCapabilityMediaType(RecordKind kind, const Capability& capability)
{
    std::vector<BYTE> block = FullBlock(capability);
    ULONG size = static_cast<ULONG>(block.size());
    if (capability.formatBlockSize)
        size = *capability.formatBlockSize;
    // The block only grows here, since NewMediaType reads size bytes from it. An 18-byte
    // WAVEFORMATEX with formatBlockSize 40 gets 22 zero bytes behind it; with 10, only its first
    // 10 bytes are handed out.
    block.resize(std::max<std::size_t>(block.size(), size));
    const GUID& major = kind == RecordKind::Audio ? MEDIATYPE_Audio : MEDIATYPE_Video;
    return NewMediaType(major, capability.subtype, capability.formatType, block.data(), size);
}

AUDIO_STREAM_CONFIG_CAPS AudioRecord(const Capability& capability)
{
    AUDIO_STREAM_CONFIG_CAPS record{};
    record.guid = MEDIATYPE_Audio;
    record.MinimumChannels = capability.channelRange.minimum;
    record.MaximumChannels = capability.channelRange.maximum;
    record.ChannelsGranularity = 1;
    record.MinimumBitsPerSample = capability.bitsRange.minimum;
    record.MaximumBitsPerSample = capability.bitsRange.maximum;
    record.BitsPerSampleGranularity = 8;
    record.MinimumSampleFrequency = capability.sampleRateRange.minimum;
    record.MaximumSampleFrequency = capability.sampleRateRange.maximum;
    record.SampleFrequencyGranularity = 1;
    return record;
}

// Here guid holds the format type, while the audio record holds the major type. Fields not set
// stay zero.
VIDEO_STREAM_CONFIG_CAPS VideoRecord(const Capability& capability)
{
    VIDEO_STREAM_CONFIG_CAPS record{};
    record.guid = capability.formatType;
    record.InputSize = {capability.width, capability.height};
    record.MinCroppingSize = {capability.minWidth, capability.minHeight};
    record.MaxCroppingSize = {capability.width, capability.height};
    record.CropGranularityX = record.CropGranularityY = 1;
    record.CropAlignX = record.CropAlignY = 1;
    record.MinOutputSize = {capability.minWidth, capability.minHeight};
    record.MaxOutputSize = {capability.width, capability.height};
    record.OutputGranularityX = record.OutputGranularityY = 1;
    record.MinFrameInterval = capability.minFrameInterval;
    record.MaxFrameInterval = capability.maxFrameInterval;
    return record;
}

} // namespace Emulation
