#include "Objects/CaptureFilter.h"

#include "Objects/CapturePin.h"
#include "Objects/PropertyPagesAnswer.h"
#include "Objects/Ref.h"

namespace Emulation {
namespace {

class PinEnumerator final : public ComObject<IEnumPins> {
public:
    explicit PinEnumerator(CaptureFilter* filter, const Device& device) : filter(filter), device(device) {}

    HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) override
    {
        if (!pins || (count > 1 && !fetched))
            return E_POINTER;
        ULONG given = 0;
        while (given < count && next < device.pins.size()) {
            pins[given++] = new CapturePin(filter.Get(), device.pins[next]);
            ++next;
        }
        if (fetched)
            *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        next = 0;
        return S_OK;
    }

protected:
    void* FindInterface(REFIID riid) override
    {
        return IsEqualGUID(riid, IID_IEnumPins) ? static_cast<IEnumPins*>(this) : nullptr;
    }

private:
    Ref<IBaseFilter> filter; // keeps the device description (held by the filter) alive
    const Device& device;
    std::size_t next = 0;
};

} // namespace

HRESULT CaptureFilter::EnumPins(IEnumPins** enumerator)
{
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    if (!entry.device->pinsEnumerable)
        return E_FAIL;
    *enumerator = new PinEnumerator(this, *entry.device);
    return S_OK;
}

HRESULT CaptureFilter::GetPages(CAUUID* pages)
{
    if (!entry.device->filterPages)
        return E_NOTIMPL;
    return AnswerGetPages(*entry.device->filterPages, 0, pages);
}

void* CaptureFilter::FindInterface(REFIID riid)
{
    if (IsEqualGUID(riid, IID_IBaseFilter) || IsEqualGUID(riid, IID_IMediaFilter) || IsEqualGUID(riid, IID_IPersist))
        return static_cast<IBaseFilter*>(this);
    if (IsEqualGUID(riid, IID_ISpecifyPropertyPages) && entry.device->filterPages)
        return static_cast<ISpecifyPropertyPages*>(this);
    if (IsEqualGUID(riid, IID_IEmulatedDevice))
        return static_cast<IEmulatedDevice*>(this);
    return nullptr;
}

} // namespace Emulation
