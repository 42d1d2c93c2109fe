/*
 * Answers pin queries from a fixed pin description: its name and direction, its media types, its
 * category and its stream capabilities. FindInterface decides which interfaces a caller can reach,
 * and the capability methods rely on that, since they read streamConfig without checking it. A
 * caller asks GetNumberOfCapabilities for the count and record size first, allocates a buffer of
 * that size and passes it to GetStreamCaps, which uses the same RecordSize as its limit.
 */
#include "Objects/CapturePin.h"

#include "Objects/ItemEnumerator.h"
#include "Objects/MediaTypes.h"
#include "Objects/Text.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace Emulation {
namespace {

// A recordSize in the description replaces the real structure size, even when it is zero or
// negative.
int RecordSize(const StreamConfig& config)
{
    const int full = config.record == RecordKind::Audio ? sizeof(AUDIO_STREAM_CONFIG_CAPS) : sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return config.recordSize.value_or(full);
}

class MediaTypeEnumerator final : public ItemEnumerator<IEnumMediaTypes, AM_MEDIA_TYPE, IID_IEnumMediaTypes> {
public:
    MediaTypeEnumerator(IPin* pin, const Pin& description) : pin(pin), description(description) {}

protected:
    std::size_t Count() const override { return description.mediaTypes.size(); }
    AM_MEDIA_TYPE* Make(std::size_t index) override { return MakeType(description.mediaTypes[index]); }

private:
    // Offered types carry a format block like a driver's, so a receiver that forgets to free
    // it shows up as an unfreed allocation.
    static AM_MEDIA_TYPE* MakeType(const GUID& major)
    {
        if (IsEqualGUID(major, MEDIATYPE_Audio)) {
            WAVEFORMATEX wave{};
            wave.wFormatTag = WAVE_FORMAT_PCM;
            wave.nChannels = 2;
            wave.nSamplesPerSec = 48000;
            wave.wBitsPerSample = 16;
            // Derived from the fields above: 2 channels of 16 bits make 4 bytes a frame, and 48000
            // frames a second make 192000 bytes.
            wave.nBlockAlign = 4;
            wave.nAvgBytesPerSec = 192000;
            return NewMediaType(major, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, &wave, sizeof wave);
        }
        if (IsEqualGUID(major, MEDIATYPE_Video)) {
            VIDEOINFOHEADER header{};
            header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            header.bmiHeader.biWidth = 640;
            header.bmiHeader.biHeight = 480;
            return NewMediaType(major, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, &header, sizeof header);
        }
        // Other major types get an empty subtype and no format block.
        return NewMediaType(major, GUID{}, GUID{}, nullptr, 0);
    }

    // Holds the pin, which holds the filter, which holds the device that owns the description, so
    // the reference below stays valid while the enumerator lives.
    Ref<IPin> pin;
    const Pin& description;
};

} // namespace

HRESULT CapturePin::QueryPinInfo(PIN_INFO* info)
{
    if (!info)
        return E_POINTER;
    info->pFilter = filter.Get();
    // The caller receives its own reference in pFilter and must release it.
    info->pFilter->AddRef();
    info->dir = description.direction == PinDirection::Input ? PINDIR_INPUT : PINDIR_OUTPUT;
    const std::wstring name = WideFromUtf8(description.name);
    // Leaves room for the terminator: with MAX_PIN_NAME at 128, a name of 200 characters is cut to
    // 127.
    const std::size_t length = std::min<std::size_t>(name.size(), MAX_PIN_NAME - 1);
    std::wmemcpy(info->achName, name.c_str(), length);
    info->achName[length] = L'\0';
    return S_OK;
}

HRESULT CapturePin::QueryDirection(PIN_DIRECTION* direction)
{
    if (!direction)
        return E_POINTER;
    *direction = description.direction == PinDirection::Input ? PINDIR_INPUT : PINDIR_OUTPUT;
    return S_OK;
}

HRESULT CapturePin::QueryId(LPWSTR* id)
{
    if (!id)
        return E_POINTER;
    *id = nullptr;
    if (!description.id)
        return E_FAIL;
    *id = TaskStringFromUtf8(*description.id);
    return *id ? S_OK : E_OUTOFMEMORY;
}

HRESULT CapturePin::EnumMediaTypes(IEnumMediaTypes** enumerator)
{
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    if (!description.mediaTypesEnumerable)
        return E_FAIL;
    *enumerator = new MediaTypeEnumerator(this, description);
    return S_OK;
}

HRESULT CapturePin::Get(REFGUID propertySet, DWORD propertyId, LPVOID, DWORD, LPVOID propertyData,
    DWORD propertySize, DWORD* returned)
{
    if (!IsEqualGUID(propertySet, AMPROPSETID_Pin))
        return E_PROP_SET_UNSUPPORTED;
    if (propertyId != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    // QueryFails still exposes IKsPropertySet but fails here, unlike NoPropertySet, for which
    // FindInterface withholds the interface.
    if (description.category == PinCategory::QueryFails)
        return E_FAIL;
    if (!propertyData)
        return E_POINTER;
    if (propertySize < sizeof(GUID))
        return E_UNEXPECTED;
    // Only Preview reports the preview category; the other values that reach this line report
    // capture.
    const GUID& category = description.category == PinCategory::Preview ? PIN_CATEGORY_PREVIEW : PIN_CATEGORY_CAPTURE;
    std::memcpy(propertyData, &category, sizeof category);
    if (returned)
        *returned = sizeof(GUID);
    return S_OK;
}

HRESULT CapturePin::GetNumberOfCapabilities(int* count, int* size)
{
    if (!count || !size)
        return E_POINTER;
    const StreamConfig& config = *description.streamConfig;
    // A reportedCount wins over the real list size, so a pin with 2 capabilities can report 5;
    // GetStreamCaps then answers S_FALSE for indexes 2 to 4.
    if (config.countFails)
        return E_FAIL;
    *count = config.reportedCount.value_or(static_cast<int>(config.capabilities.size()));
    *size = RecordSize(config);
    return S_OK;
}

HRESULT CapturePin::GetStreamCaps(int index, AM_MEDIA_TYPE** mediaType, BYTE* caps)
{
    if (!mediaType || !caps)
        return E_POINTER;
    *mediaType = nullptr;
    const StreamConfig& config = *description.streamConfig;
    if (index < 0)
        return E_INVALIDARG;
    // Past the list (a driver reporting more capabilities than it has) DirectShow answers
    // S_FALSE and hands out nothing: a success without a media type.
    if (static_cast<std::size_t>(index) >= config.capabilities.size())
        return S_FALSE;
    const Capability& capability = config.capabilities[static_cast<std::size_t>(index)];
    if (capability.fails) {
        // Some failures still hand out a media type, which the caller then has to free although
        // the call failed.
        if (capability.failureHandsOutMediaType)
            *mediaType = NewCapabilityMediaType(config.record, capability);
        return E_FAIL;
    }
    *mediaType = NewCapabilityMediaType(config.record, capability);
    if (!*mediaType)
        return E_OUTOFMEMORY;
    // The caller's buffer has the size GetNumberOfCapabilities reported; a driver that reports
    // a short record writes only that much here, never past it.
    const std::size_t writable = static_cast<std::size_t>(std::max(RecordSize(config), 0));
    // The smaller size wins: a reported 10 copies 10 bytes, a negative one copies none, and one
    // larger than the structure copies only the structure.
    if (config.record == RecordKind::Audio) {
        const AUDIO_STREAM_CONFIG_CAPS record = AudioRecord(capability);
        std::memcpy(caps, &record, std::min(sizeof record, writable));
    } else {
        const VIDEO_STREAM_CONFIG_CAPS record = VideoRecord(capability);
        std::memcpy(caps, &record, std::min(sizeof record, writable));
    }
    return S_OK;
}

void* CapturePin::FindInterface(REFIID riid)
{
    if (IsEqualGUID(riid, IID_IPin))
        return static_cast<IPin*>(this);
    if (IsEqualGUID(riid, IID_IKsPropertySet) && description.category != PinCategory::NoPropertySet)
        return static_cast<IKsPropertySet*>(this);
    if (IsEqualGUID(riid, IID_IAMStreamConfig) && description.streamConfig)
        return static_cast<IAMStreamConfig*>(this);
    return nullptr;
}

} // namespace Emulation
