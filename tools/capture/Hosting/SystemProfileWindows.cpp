// The system's DirectShow devices as a device profile. Only what the emulation can replay is
// written, in its names; anything else a driver hands out (an unknown subtype or format type) is
// kept as its GUID, which the profile format takes too.
#include "Hosting/SystemProfile.h"

#include "CommandLine/ToolError.h"

// Before dshow.h: it brings strsafe.h, whose macros rename sprintf and vsprintf, and QString
// declares both.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <dshow.h>
#include <wrl/client.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace Kestrix {
namespace Capture {
namespace {

using Microsoft::WRL::ComPtr;

// The largest record or format block the profile format describes.
constexpr ULONG MAX_BLOCK = 65536;
// Byte sizes of the complete format structures. Capability compares a driver's format block with
// them to detect a short one.
constexpr ULONG FULL_WAVEFORMATEX = 18;
constexpr ULONG FULL_VIDEOINFO = 88;
constexpr ULONG FULL_VIDEOINFO2 = 112;

// Frees a media type as COM hands it out: the format block and the held interface go first,
// because the pointers to them live in the structure freed last.
struct MediaTypeFree {
    void operator()(AM_MEDIA_TYPE* type) const
    {
        if (type == nullptr)
            return;
        if (type->pbFormat != nullptr)
            CoTaskMemFree(type->pbFormat);
        if (type->pUnk != nullptr)
            type->pUnk->Release();
        CoTaskMemFree(type);
    }
};
using MediaTypePtr = std::unique_ptr<AM_MEDIA_TYPE, MediaTypeFree>;

// For strings and arrays that COM allocates and the caller must free.
struct TaskMemFree {
    void operator()(void* p) const { CoTaskMemFree(p); }
};

QString Utf16(const wchar_t* text)
{
    return QString::fromWCharArray(text);
}

QString GuidText(REFGUID guid)
{
    wchar_t text[64] = {};
    // A GUID in braces takes 38 characters and a terminating null, so 64 is always enough.
    StringFromGUID2(guid, text, 64);
    return Utf16(text);
}

// Audio knows PCM alone by name and video the seven in the table; any other subtype becomes its
// GUID in braces.
QString SubtypeName(REFGUID subtype, bool audio)
{
    if (audio)
        return subtype == MEDIASUBTYPE_PCM ? QString("PCM") : GuidText(subtype);
    // mingw-w64's uuids.h has no H264 subtype; FOURCC subtypes share one pattern, the code first.
    GUID h264 = MEDIASUBTYPE_YUY2;
    // Data1 becomes 0x34363248, the first letter in the lowest byte; the remaining fields are the
    // ones YUY2 shares.
    h264.Data1 = MAKEFOURCC('H', '2', '6', '4');
    const std::pair<const GUID*, const char*> names[] = {{&MEDIASUBTYPE_YUY2, "YUY2"}, {&MEDIASUBTYPE_UYVY, "UYVY"},
        {&MEDIASUBTYPE_NV12, "NV12"}, {&MEDIASUBTYPE_IYUV, "I420"}, {&MEDIASUBTYPE_RGB24, "RGB24"},
        {&MEDIASUBTYPE_MJPG, "MJPG"}, {&h264, "H264"}};
    for (const auto& [guid, name] : names)
        if (subtype == *guid)
            return name;
    return GuidText(subtype);
}

QString FormatTypeName(REFGUID format)
{
    if (format == FORMAT_WaveFormatEx)
        return "waveFormatEx";
    if (format == FORMAT_VideoInfo)
        return "videoInfo";
    if (format == FORMAT_VideoInfo2)
        return "videoInfo2";
    return GuidText(format);
}

QString MajorTypeName(REFGUID major)
{
    if (major == MEDIATYPE_Video)
        return "video";
    if (major == MEDIATYPE_Audio)
        return "audio";
    if (major == MEDIATYPE_Interleaved)
        return "interleaved";
    return GuidText(major);
}

QJsonArray Range(long long low, long long high)
{
    return QJsonArray{low, high};
}

// One GetStreamCaps index: the record's fields and the media type's, as the profile names them.
QJsonObject Capability(IAMStreamConfig& config, int index, bool audio, int recordSize)
{
    // Zero-filled, so fields the driver leaves unwritten read as 0, and never empty, so data()
    // points at real storage.
    std::vector<BYTE> record(static_cast<size_t>(recordSize > 0 ? recordSize : 1), 0);
    AM_MEDIA_TYPE* raw = nullptr;
    const HRESULT hr = config.GetStreamCaps(index, &raw, record.data());
    // Takes ownership before the result is looked at, so a media type handed out by a failing call
    // is freed too.
    MediaTypePtr type(raw);
    QJsonObject cap;
    // A call that succeeds without a media type counts as failing as well; S_FALSE, for instance,
    // passes the FAILED test.
    if (FAILED(hr) || !type) {
        cap["fails"] = true;
        if (type)
            cap["failureHandsOutMediaType"] = true;
        return cap;
    }
    const bool isAudioFormat = type->formattype == FORMAT_WaveFormatEx;
    const bool isVideoInfo = type->formattype == FORMAT_VideoInfo;
    const bool isVideoInfo2 = type->formattype == FORMAT_VideoInfo2;
    // Format type and subtype are written only when they differ from the usual pair: waveFormatEx
    // with PCM for audio, videoInfo with YUY2 for video.
    if (type->formattype != (audio ? FORMAT_WaveFormatEx : FORMAT_VideoInfo))
        cap["formatType"] = FormatTypeName(type->formattype);
    const QString subtype = SubtypeName(type->subtype, audio);
    if (subtype != (audio ? "PCM" : "YUY2"))
        cap["subtype"] = subtype;
    // Stays 0 for a format type outside these three, and then no block size is recorded.
    const ULONG full = isAudioFormat ? FULL_WAVEFORMATEX : isVideoInfo ? FULL_VIDEOINFO : isVideoInfo2 ? FULL_VIDEOINFO2 : 0;
    // A missing block counts as 0 bytes whatever cbFormat claims. A videoInfo block of 40 bytes is
    // recorded as formatBlockSize 40, one of 88 or more not at all.
    const ULONG block = type->pbFormat == nullptr ? 0 : type->cbFormat;
    if (full != 0 && block < full)
        cap["formatBlockSize"] = static_cast<qint64>(block);

    if (audio) {
        const auto* caps = reinterpret_cast<const AUDIO_STREAM_CONFIG_CAPS*>(record.data());
        // The block is read as WAVEFORMATEX only when its type says so and all 18 bytes are there;
        // otherwise the maxima of the capability record stand in.
        const auto* wave = isAudioFormat && block >= FULL_WAVEFORMATEX ? reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat) : nullptr;
        const long long channels = wave ? wave->nChannels : caps->MaximumChannels;
        const long long rate = wave ? wave->nSamplesPerSec : caps->MaximumSampleFrequency;
        const long long bits = wave ? wave->wBitsPerSample : caps->MaximumBitsPerSample;
        cap["channels"] = channels;
        cap["sampleRate"] = rate;
        cap["bitsPerSample"] = bits;
        // A range is written when either end differs from the single value: 2 channels with limits
        // 1 and 2 gives [1, 2], with limits 2 and 2 nothing. Sample rate and bits follow the same
        // rule.
        if (caps->MinimumChannels != channels || caps->MaximumChannels != channels)
            cap["channelRange"] = Range(caps->MinimumChannels, caps->MaximumChannels);
        if (caps->MinimumSampleFrequency != rate || caps->MaximumSampleFrequency != rate)
            cap["sampleRateRange"] = Range(caps->MinimumSampleFrequency, caps->MaximumSampleFrequency);
        if (caps->MinimumBitsPerSample != bits || caps->MaximumBitsPerSample != bits)
            cap["bitsRange"] = Range(caps->MinimumBitsPerSample, caps->MaximumBitsPerSample);
        return cap;
    }
    const auto* caps = reinterpret_cast<const VIDEO_STREAM_CONFIG_CAPS*>(record.data());
    // Video sizes come from the capability record, not from the format block; a minimum is written
    // only where it differs from the maximum.
    cap["width"] = static_cast<qint64>(caps->MaxOutputSize.cx);
    cap["height"] = static_cast<qint64>(caps->MaxOutputSize.cy);
    if (caps->MinOutputSize.cx != caps->MaxOutputSize.cx)
        cap["minWidth"] = static_cast<qint64>(caps->MinOutputSize.cx);
    if (caps->MinOutputSize.cy != caps->MaxOutputSize.cy)
        cap["minHeight"] = static_cast<qint64>(caps->MinOutputSize.cy);
    // Intervals are in units of 100 ns, so the smallest interval is the highest rate: 333333 is
    // about 30 frames per second.
    cap["minFrameInterval"] = static_cast<qint64>(caps->MinFrameInterval);
    cap["maxFrameInterval"] = static_cast<qint64>(caps->MaxFrameInterval);
    return cap;
}

QJsonObject StreamConfig(IAMStreamConfig& config, bool audio)
{
    QJsonObject result;
    int count = 0;
    int size = 0;
    // Leaves the capabilities key out altogether, which sets a failing count apart from a count of
    // 0 with its empty array.
    if (FAILED(config.GetNumberOfCapabilities(&count, &size))) {
        result["countFails"] = true;
        return result;
    }
    const int defaultSize = audio ? static_cast<int>(sizeof(AUDIO_STREAM_CONFIG_CAPS)) : static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS));
    // Only an unusual size within 0 to MAX_BLOCK is recorded; a size outside that is left out,
    // though a larger one still sizes the buffer below.
    if (size != defaultSize && size >= 0 && static_cast<ULONG>(size) <= MAX_BLOCK)
        result["recordSize"] = size;
    // The record is written into a buffer of at least the full size: a driver that reports less
    // may still write all of it.
    const int recordSize = std::max(size, defaultSize);
    QJsonArray caps;
    // Bounds the work when a driver reports an absurd count; a negative count gives an empty
    // array.
    for (int i = 0; i < count && static_cast<ULONG>(i) < MAX_BLOCK; ++i)
        caps.append(Capability(config, i, audio, recordSize));
    result["capabilities"] = caps;
    return result;
}

// Each query stands alone: a failure is written into the result as a property of the pin, and the
// remaining queries still run.
QJsonObject Pin(IPin& pin, bool audio)
{
    QJsonObject result;
    PIN_INFO info{};
    if (SUCCEEDED(pin.QueryPinInfo(&info))) {
        result["name"] = Utf16(info.achName);
        // QueryPinInfo hands out a counted reference to the filter, which would leak without this.
        if (info.pFilter != nullptr)
            info.pFilter->Release();
    }
    LPWSTR id = nullptr;
    if (SUCCEEDED(pin.QueryId(&id)) && id != nullptr) {
        std::unique_ptr<wchar_t, TaskMemFree> held(id);
        result["id"] = Utf16(id);
    } else {
        // A null tells a pin that gives no id from one whose id is empty.
        result["id"] = QJsonValue::Null;
    }
    // Output is the assumed direction, kept when the query fails, so only input pins carry the
    // key.
    PIN_DIRECTION direction = PINDIR_OUTPUT;
    if (SUCCEEDED(pin.QueryDirection(&direction)) && direction == PINDIR_INPUT)
        result["direction"] = "input";

    ComPtr<IKsPropertySet> properties;
    if (FAILED(pin.QueryInterface(IID_PPV_ARGS(&properties)))) {
        result["category"] = "none";
    } else {
        GUID category = GUID_NULL;
        DWORD returned = 0;
        // "failing" is kept for a property set that is there but does not answer. A category other
        // than capture or preview becomes "none", just as a missing property set does.
        if (FAILED(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof(category), &returned)))
            result["category"] = "failing";
        else
            result["category"] = category == PIN_CATEGORY_CAPTURE ? "capture" : category == PIN_CATEGORY_PREVIEW ? "preview" : "none";
    }

    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin.EnumMediaTypes(&types)) || !types) {
        result["mediaTypes"] = "failing";
    } else {
        QJsonArray majors;
        AM_MEDIA_TYPE* raw = nullptr;
        while (types->Next(1, &raw, nullptr) == S_OK) {
            // Each media type belongs to the caller, so it is freed at the end of its round.
            MediaTypePtr type(raw);
            majors.append(MajorTypeName(type->majortype));
        }
        result["mediaTypes"] = majors;
    }

    ComPtr<IAMStreamConfig> config;
    if (SUCCEEDED(pin.QueryInterface(IID_PPV_ARGS(&config))))
        result["streamConfig"] = StreamConfig(*config.Get(), audio);
    return result;
}

// One value carries three outcomes: "none" without the interface, "failing" when GetPages fails,
// otherwise the number of pages, which may be 0.
QJsonValue PageCount(IUnknown& object)
{
    ComPtr<ISpecifyPropertyPages> specify;
    if (FAILED(object.QueryInterface(IID_PPV_ARGS(&specify))))
        return "none";
    CAUUID pages{};
    if (FAILED(specify->GetPages(&pages)))
        return "failing";
    // The array of page ids is the caller's to free; only its length is used.
    std::unique_ptr<GUID, TaskMemFree> held(pages.pElems);
    return static_cast<qint64>(pages.cElems);
}

// Describes the device from its moniker first, then binds the filter for pins and pages. When
// binding fails, the names gathered so far are still returned with bindsFilter false.
QJsonObject Device(IMoniker& moniker, bool audio)
{
    QJsonObject device;
    device["category"] = audio ? "audio" : "video";
    ComPtr<IPropertyBag> bag;
    if (SUCCEEDED(moniker.BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag)))) {
        VARIANT name;
        VariantInit(&name);
        if (SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr))) {
            // The property can hold something other than a string: text and 32-bit integers are
            // kept as they are, and other types leave the key out.
            if (name.vt == VT_BSTR)
                device["friendlyName"] = Utf16(name.bstrVal);
            else if (name.vt == VT_I4)
                device["friendlyName"] = static_cast<qint64>(name.lVal);
        }
        // Frees the string inside the variant, so it must come after the text was copied into the
        // JSON object.
        VariantClear(&name);
    }
    LPOLESTR display = nullptr;
    if (SUCCEEDED(moniker.GetDisplayName(nullptr, nullptr, &display)) && display != nullptr) {
        std::unique_ptr<wchar_t, TaskMemFree> held(display);
        device["displayName"] = Utf16(display);
    } else {
        device["displayName"] = QJsonValue::Null;
    }
    ComPtr<IBaseFilter> filter;
    if (FAILED(moniker.BindToObject(nullptr, nullptr, IID_PPV_ARGS(&filter))) || !filter) {
        device["bindsFilter"] = false;
        return device;
    }
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins)) || !pins) {
        device["pinsEnumerable"] = false;
    } else {
        QJsonArray list;
        // ReleaseAndGetAddressOf in the loop lets go of the previous pin as the next is fetched,
        // so no reference piles up.
        ComPtr<IPin> pin;
        while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK && pin)
            list.append(Pin(*pin.Get(), audio));
        device["pins"] = list;
    }
    // The filter's own pages; crossbars and tuners in front of it are not looked for (they take a
    // graph to find, and their pages are named by their own filters).
    const QJsonValue pages = PageCount(*filter.Get());
    // A filter without property pages is shown by leaving the key out; "failing" and a count of 0
    // are written.
    if (pages != QJsonValue("none"))
        device["propertyPages"] = QJsonObject{{"filter", pages}};
    return device;
}

// Pairs CoUninitialize with a successful CoInitializeEx only. S_FALSE, for a thread already
// initialised, is a success and needs its pair too; a thread already in another apartment type
// gets an error and must not be uninitialised here.
class ComScope {
public:
    ComScope() : result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope()
    {
        if (SUCCEEDED(result))
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT result;
};

} // namespace

// Walks the video category, then the audio one. Device describes each moniker, calling Pin for its
// pins, which calls StreamConfig and, for each index, Capability.
std::string SystemProfileText()
{
    // Declared first so that it is destroyed last: the COM pointers below must be released before
    // CoUninitialize runs, also when an exception leaves the function.
    ComScope com;
    ComPtr<ICreateDevEnum> enumerator;
    const HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&enumerator));
    // The unsigned cast keeps the decimal number positive: 0x80040154 is shown as 2147746132.
    if (FAILED(hr))
        throw RunError("cannot create the system device enumerator (HRESULT " + std::to_string(static_cast<unsigned long>(hr)) + ")");
    QJsonArray devices;
    for (const bool audio : {false, true}) {
        ComPtr<IEnumMoniker> monikers;
        // S_FALSE: the category is empty (no monikers handed out).
        if (enumerator->CreateClassEnumerator(audio ? CLSID_AudioInputDeviceCategory : CLSID_VideoInputDeviceCategory,
                &monikers, 0)
                != S_OK
            || !monikers)
            continue;
        ComPtr<IMoniker> moniker;
        while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK && moniker)
            devices.append(Device(*moniker.Get(), audio));
    }
    return QJsonDocument(QJsonObject{{"devices", devices}}).toJson(QJsonDocument::Indented).toStdString();
}

} // namespace Capture
} // namespace Kestrix
