// The system device enumerator and its moniker enumerators.

#include "Emulation/FailurePoints.h"
#include "Objects/ComObject.h"
#include "Objects/DeviceMoniker.h"
#include "Runtime/ClassTable.h"

#include <vector>

namespace Emulation {
namespace {

// Lists the devices of one category present when it was made; later hot-plug is not seen, as
// with a real enumerator.
class MonikerEnumerator final : public ComObject<IEnumMoniker> {
public:
    explicit MonikerEnumerator(std::vector<DeviceEntry> devices) : devices(std::move(devices)) {}

    HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) override
    {
        if (!monikers || (count > 1 && !fetched))
            return E_POINTER;
        ULONG given = 0;
        while (given < count && next < devices.size())
            monikers[given++] = new DeviceMoniker(devices[next++]);
        if (fetched)
            *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        next = std::min(devices.size(), next + count);
        return next < devices.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        next = 0;
        return S_OK;
    }

protected:
    void* FindInterface(REFIID riid) override
    {
        return IsEqualGUID(riid, IID_IEnumMoniker) ? static_cast<IEnumMoniker*>(this) : nullptr;
    }

private:
    std::vector<DeviceEntry> devices;
    std::size_t next = 0;
};

class SystemDeviceEnum final : public ComObject<ICreateDevEnum> {
public:
    HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** enumerator, DWORD) override
    {
        if (!enumerator)
            return E_POINTER;
        *enumerator = nullptr;
        if (IsFailing(FailurePoint::CreateClassEnumerator))
            return E_FAIL;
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
        return HandOut(new SystemDeviceEnum, riid, object);
    }

protected:
    void* FindInterface(REFIID riid) override
    {
        return IsEqualGUID(riid, IID_ICreateDevEnum) ? static_cast<ICreateDevEnum*>(this) : nullptr;
    }
};

const ClassRegistration registration(CLSID_SystemDeviceEnum, &SystemDeviceEnum::Create);

} // namespace
} // namespace Emulation
