/*
 * Answers COM calls on a device's capture filter from its description. EnumPins hands out an
 * enumerator that builds a new CapturePin per position, and each pin gets the filter pointer, so
 * enumerator and pins lead back to the same filter. GetPages and FindInterface test the same
 * filterPages field.
 */
#include "Objects/CaptureFilter.h"

#include "Objects/CapturePin.h"
#include "Objects/ItemEnumerator.h"
#include "Objects/PropertyPagesAnswer.h"
#include "Objects/Ref.h"

namespace Emulation {
namespace {

class PinEnumerator final : public ItemEnumerator<IEnumPins, IPin, IID_IEnumPins> {
public:
    explicit PinEnumerator(CaptureFilter* filter, const Device& device) : filter(filter), device(device) {}

protected:
    std::size_t Count() const override { return device.pins.size(); }
    IPin* Make(std::size_t index) override { return new CapturePin(filter.Get(), device.pins[index]); }

private:
    Ref<IBaseFilter> filter; // keeps the device description (held by the filter) alive
    const Device& device;
};

} // namespace

HRESULT CaptureFilter::EnumPins(IEnumPins** enumerator)
{
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    // A device can refuse to list its pins; the caller then gets a failure and a null enumerator.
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
    // IBaseFilter derives from the other two, so one pointer serves all three.
    if (IsEqualGUID(riid, IID_IBaseFilter) || IsEqualGUID(riid, IID_IMediaFilter) || IsEqualGUID(riid, IID_IPersist))
        return static_cast<IBaseFilter*>(this);
    if (IsEqualGUID(riid, IID_ISpecifyPropertyPages) && entry.device->filterPages)
        return static_cast<ISpecifyPropertyPages*>(this);
    if (IsEqualGUID(riid, IID_IEmulatedDevice))
        return static_cast<IEmulatedDevice*>(this);
    return nullptr;
}

} // namespace Emulation
