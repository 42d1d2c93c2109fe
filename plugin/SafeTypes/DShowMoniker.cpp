/*
 * Finds DirectShow capture devices category by category and reads names, filters and pin
 * properties from them. Enumerate picks rows of deviceCategories by mask, opens one moniker
 * enumerator per row and calls the handler synchronously until it returns true or the rows run
 * out. GetFilter turns a moniker into a filter, and Pin wraps a single pin to test its direction,
 * category and media types. COM failures end as empty texts, null pointers or false, so callers
 * see no result codes.
 */
#include "SafeTypes/DShowMoniker.h"

#include "CaptureInterfaces/CaptureType.h"
#include "Core/StringConversion.h"
#include "Format/IPreset.h"
#include "SafeTypes/SafeMediaType.h"
#include "SafeTypes/TaskMemory.h"

#include <glog/logging.h>

#include <cwchar>

namespace Quenda {
namespace Kestrix {
namespace DShow {

namespace {

constexpr int verboseProgress = 30;

// Texts from COM stop at their first NUL, whatever length a BSTR claims.
std::string Utf8FromComText(const wchar_t* text)
{
    return Core::Utf8FromWstring(std::wstring(text, std::wcslen(text)));
}

// The enumerator of a category's monikers; null for every failure and for an empty category
// (which DirectShow reports as S_FALSE without an enumerator).
ComPtr<IEnumMoniker> CreateClassEnumerator(const GUID& category)
{
    ComPtr<IEnumMoniker> monikers;
    ComPtr<ICreateDevEnum> deviceEnumerator;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
            deviceEnumerator.PutVoid())) ||
        !deviceEnumerator)
        return monikers;
    // S_FALSE passes this test and leaves the holder null, so callers must test the pointer. A
    // real failure resets it, whatever the call may have written.
    if (FAILED(deviceEnumerator->CreateClassEnumerator(category, monikers.Put(), 0)))
        monikers.Reset();
    return monikers;
}

ComPtr<IMoniker> NextMoniker(IEnumMoniker& monikers)
{
    // A fresh holder for each call: if Next writes nothing it stays null, which ends the caller's
    // loop.
    ComPtr<IMoniker> moniker;
    // Only whether a moniker came back counts: drivers' enumerators disagree on result codes.
    monikers.Next(1, moniker.Put(), nullptr);
    return moniker;
}

} // namespace

const std::vector<DeviceCategory> deviceCategories = {
    {CaptureType::CAPTURE_TYPE_VIDEO, CLSID_VideoInputDeviceCategory, Proc::IPreset::STREAM_TYPE_VIDEO},
    {CaptureType::CAPTURE_TYPE_AUDIO, CLSID_AudioInputDeviceCategory, Proc::IPreset::STREAM_TYPE_AUDIO},
};

void Moniker::Enumerate(IEnumerator& handler, std::uint32_t typeMask)
{
    for (const DeviceCategory& category : deviceCategories) {
        // A mask with only the audio bit skips the video row; a mask of 0 scans nothing.
        if ((category.flag & typeMask) == 0)
            continue;
        VLOG(verboseProgress) << "Scanning for directshow " << category.label << " devices...";
        ComPtr<IEnumMoniker> monikers = CreateClassEnumerator(category.category);
        if (monikers) {
            for (ComPtr<IMoniker> current = NextMoniker(*monikers.Get()); current; current = NextMoniker(*monikers.Get())) {
                // Lives for this pass only; a handler that wants to keep the device must copy the
                // Moniker, not its address.
                const Moniker moniker(current);
                // Both names cost driver calls; read them only for the log line.
                VLOG(verboseProgress) << moniker.GetFriendlyName() << ": " << moniker.GetDisplayName() << " found";
                // Returning here leaves the remaining categories unscanned too, not just the rest
                // of this one.
                if (handler.OnMoniker(moniker, category.flag)) {
                    VLOG(verboseProgress) << "Scanning for directshow stopped";
                    return;
                }
            }
        }
        monikers.Reset();
        VLOG(verboseProgress) << "Scanning for directshow " << category.label << " devices done";
    }
}

std::string Moniker::GetFriendlyName() const
{
    if (!moniker)
        return std::string();
    ComPtr<IPropertyBag> bag;
    moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid());
    if (!bag)
        return std::string();
    VARIANT value;
    // Makes the variant VT_EMPTY, so that VariantClear below is valid even when Read fails.
    VariantInit(&value);
    std::string name;
    // The type is checked before bstrVal is read, because the value is a union and another type
    // would be taken for a pointer.
    if (SUCCEEDED(bag->Read(L"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR && value.bstrVal)
        name = Utf8FromComText(value.bstrVal);
    // Frees the BSTR, so the name has to be copied out before this.
    VariantClear(&value);
    return name;
}

std::string Moniker::GetDisplayName() const
{
    if (!moniker)
        return std::string();
    LPOLESTR text = nullptr;
    if (FAILED(moniker->GetDisplayName(nullptr, nullptr, &text)) || !text)
        return std::string();
    // Copied before the free below, since text belongs to the task allocator.
    const std::string name = Utf8FromComText(text);
    ComPtr<IMalloc> allocator;
    if (SUCCEEDED(CoGetMalloc(MEMCTX_TASK, allocator.Put())) && allocator)
        allocator->Free(text);
    else
        CoTaskMemFree(text); // the same allocator; never leak the name for want of its interface
    return name;
}

ComPtr<IBaseFilter> Moniker::GetFilter() const
{
    ComPtr<IBaseFilter> filter;
    // The result code is not needed: a failed bind leaves the filter null. Nothing is cached, so
    // each call binds again.
    if (moniker)
        moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid());
    return filter;
}

// Reads id and name once, so that the getters need no COM call. The parameter is moved from; the
// body must use the member.
Pin::Pin(ComPtr<IPin> pinReference) : pin(std::move(pinReference))
{
    if (!pin)
        return;
    TaskMemory<WCHAR> pinId;
    if (SUCCEEDED(pin->QueryId(pinId.Put())) && pinId)
        id = Utf8FromComText(pinId.Get());
    // Zeroed so that pFilter is null, and the adoption below harmless, when QueryPinInfo fails.
    PIN_INFO info{};
    if (SUCCEEDED(pin->QueryPinInfo(&info))) {
        // The conversion looks for a NUL and would run past the array if a driver filled it
        // completely.
        info.achName[MAX_PIN_NAME - 1] = L'\0';
        name = Utf8FromComText(info.achName);
    }
    // Adopt takes over that reference without adding another, and the end of the scope releases
    // it; without this line each Pin would keep its filter alive.
    const ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::Adopt(info.pFilter); // QueryPinInfo adds one
}

bool Pin::IsCaptureOutput() const
{
    if (!pin)
        return false;
    PIN_DIRECTION direction = PINDIR_INPUT;
    if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT)
        return false;
    ComPtr<IKsPropertySet> properties;
    if (FAILED(pin.QueryInterface(properties)) || !properties)
        return false;
    // Starts as the null GUID, so a driver that reports success without writing a category does
    // not match below.
    GUID category{};
    DWORD returned = 0;
    if (FAILED(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category, &returned)))
        return false;
    return IsEqualGUID(category, PIN_CATEGORY_CAPTURE);
}

bool Pin::HasMajorType(const GUID& majorType) const
{
    if (!pin)
        return false;
    ComPtr<IEnumMediaTypes> mediaTypes;
    if (FAILED(pin->EnumMediaTypes(mediaTypes.Put())) || !mediaTypes)
        return false;
    // One holder serves the whole walk: Put frees the previous type and nulls the pointer before
    // each Next, so a call that delivers nothing ends the loop.
    SafeMediaType mediaType;
    // Like the moniker enumeration, only whether a type came back ends the walk.
    for (mediaTypes->Next(1, mediaType.Put(), nullptr); mediaType; mediaTypes->Next(1, mediaType.Put(), nullptr)) {
        if (IsEqualGUID(mediaType->majortype, majorType))
            return true;
    }
    return false;
}

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
