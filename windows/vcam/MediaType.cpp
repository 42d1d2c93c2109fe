/*
 * Builds, deep-copies and frees DirectShow media types, whose format block is a separate piece of
 * task memory and which may also hold a COM reference. Copying goes through one routine, Copy, and
 * Reset undoes it, so an object owns its own block and its own reference. Video and Audio start
 * from an empty object and fill it from a capability; they return it still empty when the block
 * can't be allocated. VideoInfo and WaveFormat are the checked way to read a block back.
 */
#include "MediaType.h"

#include <cstring>

namespace VirtualCapture {

MediaType::MediaType()
{
    std::memset(&type, 0, sizeof(type));
}

// The default constructor runs first, so the structure is zeroed before Copy fills it.
MediaType::MediaType(const AM_MEDIA_TYPE& other) : MediaType()
{
    Copy(other, type);
}

MediaType::MediaType(const MediaType& other) : MediaType(other.type) {}

MediaType& MediaType::operator=(const MediaType& other)
{
    // Without this test, assigning an object to itself would free the block before copying from
    // it.
    if (this != &other) {
        Reset();
        Copy(other.type, type);
    }
    return *this;
}

MediaType::~MediaType()
{
    Reset();
}

// The structure is zeroed after its resources go, so a second Reset, or the destructor after one,
// finds nothing to free.
void MediaType::Reset()
{
    if (type.pbFormat != nullptr)
        CoTaskMemFree(type.pbFormat);
    if (type.pUnk != nullptr)
        type.pUnk->Release();
    std::memset(&type, 0, sizeof(type));
}

// Overwrites the target without freeing what it held, so callers pass a fresh or reset one. On
// failure the target owns neither a block nor a reference.
HRESULT MediaType::Copy(const AM_MEDIA_TYPE& from, AM_MEDIA_TYPE& to)
{
    to = from;
    // The assignment above copied the source's pointer. It is dropped at once, or two owners would
    // free the same block.
    to.pbFormat = nullptr;
    to.cbFormat = 0;
    if (from.cbFormat != 0 && from.pbFormat != nullptr) {
        to.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(from.cbFormat));
        if (to.pbFormat == nullptr) {
            // No reference has been taken yet, so the pointer is dropped without a Release.
            to.pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(to.pbFormat, from.pbFormat, from.cbFormat);
        to.cbFormat = from.cbFormat;
    }
    if (to.pUnk != nullptr)
        to.pUnk->AddRef();
    return S_OK;
}

// The interval is in units of 100 ns and must not be zero, as the bit rate is divided by it.
MediaType MediaType::Video(const VideoCap& cap, LONGLONG interval)
{
    MediaType result;
    AM_MEDIA_TYPE& t = result.type;
    auto* info = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    if (info == nullptr)
        return result;
    std::memset(info, 0, sizeof(*info));
    const DWORD imageSize = static_cast<DWORD>(cap.width * cap.height * cap.bitCount / 8);
    info->rcSource = {0, 0, cap.width, cap.height};
    info->rcTarget = info->rcSource;
    info->AvgTimePerFrame = interval;
    // The ull factors keep the product in 64 bits. 640x480 at 16 bits gives an image of 614400
    // bytes, and with an interval of 333333 a rate of 147456147 bits per second; the product
    // before the division is far beyond 32 bits.
    info->dwBitRate = static_cast<DWORD>(imageSize * 8ull * 10000000ull / static_cast<ULONGLONG>(interval));
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = cap.width;
    info->bmiHeader.biHeight = cap.height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = cap.bitCount;
    info->bmiHeader.biCompression = cap.fourcc;
    info->bmiHeader.biSizeImage = imageSize;

    t.majortype = MEDIATYPE_Video;
    // The FOURCC subtypes share one GUID pattern: the code in the first field.
    t.subtype = MEDIASUBTYPE_YUY2;
    t.subtype.Data1 = cap.fourcc;
    // A compressed frame's size varies: the image size is only the buffer's bound.
    const bool compressed = cap.fourcc == FOURCC_MJPG;
    t.bFixedSizeSamples = compressed ? FALSE : TRUE;
    t.bTemporalCompression = FALSE;
    t.lSampleSize = compressed ? 0 : imageSize;
    t.formattype = FORMAT_VideoInfo;
    t.cbFormat = sizeof(VIDEOINFOHEADER);
    // From here the result owns the block, and its destructor frees it.
    t.pbFormat = reinterpret_cast<BYTE*>(info);
    return result;
}

MediaType MediaType::Audio(const AudioCap& cap)
{
    MediaType result;
    AM_MEDIA_TYPE& t = result.type;
    auto* wave = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
    if (wave == nullptr)
        return result;
    std::memset(wave, 0, sizeof(*wave));
    wave->wFormatTag = WAVE_FORMAT_PCM;
    wave->nChannels = cap.channels;
    wave->nSamplesPerSec = cap.sampleRate;
    wave->wBitsPerSample = cap.bitsPerSample;
    // One frame holds a sample for each channel: 2 channels of 16 bits make 4 bytes, so 48000
    // frames per second make 192000 bytes per second.
    wave->nBlockAlign = static_cast<WORD>(cap.channels * cap.bitsPerSample / 8);
    wave->nAvgBytesPerSec = cap.sampleRate * wave->nBlockAlign;

    t.majortype = MEDIATYPE_Audio;
    t.subtype = MEDIASUBTYPE_PCM;
    t.bFixedSizeSamples = TRUE;
    t.lSampleSize = wave->nBlockAlign;
    t.formattype = FORMAT_WaveFormatEx;
    t.cbFormat = sizeof(WAVEFORMATEX);
    t.pbFormat = reinterpret_cast<BYTE*>(wave);
    return result;
}

AM_MEDIA_TYPE* MediaType::NewTaskMemCopy() const
{
    auto* copy = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (copy == nullptr)
        return nullptr;
    // A failed Copy leaves nothing inside to free, so only the outer structure is given back.
    if (FAILED(Copy(type, *copy))) {
        CoTaskMemFree(copy);
        return nullptr;
    }
    return copy;
}

HRESULT MediaType::CopyTo(AM_MEDIA_TYPE* target) const
{
    return target == nullptr ? E_POINTER : Copy(type, *target);
}

// The result points into the type's own block and lasts no longer than that does. The length is
// checked before the cast, so a short block is never read past its end.
const VIDEOINFOHEADER* VideoInfo(const AM_MEDIA_TYPE& type)
{
    if (type.majortype != MEDIATYPE_Video || type.formattype != FORMAT_VideoInfo || type.pbFormat == nullptr
        || type.cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
}

// The block must be a full WAVEFORMATEX: the 16-byte PCMWAVEFORMAT is two bytes shorter and gives
// null.
const WAVEFORMATEX* WaveFormat(const AM_MEDIA_TYPE& type)
{
    if (type.majortype != MEDIATYPE_Audio || type.formattype != FORMAT_WaveFormatEx || type.pbFormat == nullptr
        || type.cbFormat < sizeof(WAVEFORMATEX))
        return nullptr;
    return reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
}

// Null is allowed. The members are released before the structure that holds their pointers.
void DeleteTaskMemMediaType(AM_MEDIA_TYPE* type)
{
    if (type == nullptr)
        return;
    if (type->pbFormat != nullptr)
        CoTaskMemFree(type->pbFormat);
    if (type->pUnk != nullptr)
        type->pUnk->Release();
    CoTaskMemFree(type);
}

} // namespace VirtualCapture
