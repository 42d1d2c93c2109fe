/*
 * Gives a device its moniker: a display name, a property bag to read and a capture filter to bind.
 * Each successful bind makes a new object holding its own copy of the device entry, so a bag or
 * filter stays usable after the moniker is released. Text leaves as newly allocated strings that
 * the receiver frees.
 */
#include "Objects/DeviceMoniker.h"

#include "Objects/CaptureFilter.h"
#include "Objects/Text.h"

#include <cwchar>

namespace Emulation {
namespace {

// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): what a device's bag answers for a missing entry.
constexpr HRESULT entryNotFound = static_cast<HRESULT>(0x80070002L);

class DevicePropertyBag final : public ComObject<IPropertyBag> {
public:
    explicit DevicePropertyBag(DeviceEntry entry) : entry(std::move(entry)) {}

    HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override
    {
        if (!name || !value)
            return E_POINTER;
        // Names are matched exactly, including case; any other name, and DevicePath on a device
        // without a display name, answers entryNotFound.
        if (std::wcscmp(name, L"FriendlyName") == 0)
            return ReadFriendlyName(*value);
        if (std::wcscmp(name, L"DevicePath") == 0 && entry.device->displayName)
            return ReadText(*entry.device->displayName, *value);
        return entryNotFound;
    }

protected:
    void* FindInterface(REFIID riid) override
    {
        return IsEqualGUID(riid, IID_IPropertyBag) ? static_cast<IPropertyBag*>(this) : nullptr;
    }

private:
    HRESULT ReadFriendlyName(VARIANT& value)
    {
        Stats::Count(Stats::Get().friendlyNameReads);
        const Device& device = *entry.device;
        switch (device.friendlyNameKind) {
        case FriendlyNameKind::Absent:
            return entryNotFound;
        // The read succeeds but yields a number, so a caller has to check vt before using bstrVal.
        case FriendlyNameKind::NotString:
            value.vt = VT_I4;
            value.lVal = device.friendlyNameNumber;
            return S_OK;
        case FriendlyNameKind::Text:
            break;
        }
        return ReadText(device.friendlyName, value);
    }

    static HRESULT ReadText(const std::string& text, VARIANT& value)
    {
        // The BSTR goes to the caller, who frees it, usually with VariantClear. vt is set only
        // after the allocation succeeded, so a failure leaves the value as it was.
        const BSTR copy = SysAllocString(WideFromUtf8(text).c_str());
        if (!copy)
            return E_OUTOFMEMORY;
        value.vt = VT_BSTR;
        value.bstrVal = copy;
        return S_OK;
    }

    DeviceEntry entry;
};

} // namespace

HRESULT DeviceMoniker::BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Presence is looked up by id at bind time, so a moniker kept past its device's removal fails
    // here, while BindToStorage still works from the copied entry.
    if (!entry.device->bindsFilter || !Machine::Instance().IsPresent(entry.id))
        return E_FAIL;
    return HandOut(new CaptureFilter(entry), riid, object);
}

HRESULT DeviceMoniker::BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return HandOut(new DevicePropertyBag(entry), riid, object);
}

HRESULT DeviceMoniker::GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* displayName)
{
    // Counted before the checks, so failed requests count too.
    Stats::Count(Stats::Get().displayNameReads);
    if (!displayName)
        return E_POINTER;
    *displayName = nullptr;
    if (!entry.device->displayName)
        return E_FAIL;
    *displayName = TaskStringFromUtf8(*entry.device->displayName);
    return *displayName ? S_OK : E_OUTOFMEMORY;
}

void* DeviceMoniker::FindInterface(REFIID riid)
{
    if (IsEqualGUID(riid, IID_IMoniker) || IsEqualGUID(riid, IID_IPersistStream) || IsEqualGUID(riid, IID_IPersist))
        return static_cast<IMoniker*>(this);
    if (IsEqualGUID(riid, IID_IEmulatedDevice))
        return static_cast<IEmulatedDevice*>(this);
    return nullptr;
}

} // namespace Emulation
