// The system device enumerator and its moniker enumerators.

#include "Emulation/FailurePoints.h"
#include "Objects/ComObject.h"
#include "Objects/DeviceMoniker.h"
#include "Objects/ItemEnumerator.h"
#include "Runtime/ClassTable.h"

#include <vector>

namespace Emulation {
namespace {

// Lists the devices of one category present when it was made.
class MonikerEnumerator final : public ItemEnumerator<IEnumMoniker, IMoniker, IID_IEnumMoniker> {
public:
    // The list is a copy, so devices that come or go later do not change it; a moniker of a
    // removed device is still handed out, but binding it to a filter fails.
    explicit MonikerEnumerator(std::vector<DeviceEntry> devices) : devices(std::move(devices)) {}

protected:
    std::size_t Count() const override { return devices.size(); }
    IMoniker* Make(std::size_t index) override { return new DeviceMoniker(devices[index]); }

private:
    std::vector<DeviceEntry> devices;
};

// Turns a device category into an enumerator over the machine's present devices of that category.
class SystemDeviceEnum final : public ComObject<ICreateDevEnum> {
public:
    HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** enumerator, DWORD) override
    {
        if (!enumerator)
            return E_POINTER;
        *enumerator = nullptr;
        // Checked after the out-parameter is cleared, so a simulated failure also leaves a null
        // enumerator.
        if (IsFailing(FailurePoint::CreateClassEnumerator))
            return E_FAIL;
        // Stays empty for a category other than the two below, which then gets the same S_FALSE as
        // a category without devices.
        std::vector<DeviceEntry> devices;
        if (IsEqualGUID(category, CLSID_VideoInputDeviceCategory))
            devices = Machine::Instance().Devices(Category::Video);
        else if (IsEqualGUID(category, CLSID_AudioInputDeviceCategory))
            devices = Machine::Instance().Devices(Category::Audio);
        // An empty category is a success without an enumerator: a trap for callers that test
        // only SUCCEEDED.
        if (devices.empty())
            return S_FALSE;
        *enumerator = new MonikerEnumerator(std::move(devices));
        return S_OK;
    }

    static HRESULT Create(REFIID riid, void** object)
    {
        if (IsFailing(FailurePoint::CreateSystemDeviceEnum))
            return E_FAIL;
        // HandOut drops the creation reference, so an unsupported riid deletes the new object
        // again.
        return HandOut(new SystemDeviceEnum, riid, object);
    }

protected:
    void* FindInterface(REFIID riid) override
    {
        return IsEqualGUID(riid, IID_ICreateDevEnum) ? static_cast<ICreateDevEnum*>(this) : nullptr;
    }
};

// Ties the class identifier to Create during static initialisation.
const ClassRegistration registration(CLSID_SystemDeviceEnum, &SystemDeviceEnum::Create);

} // namespace
} // namespace Emulation
