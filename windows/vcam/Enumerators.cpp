/*
 * Hands out a filter's one pin and a list of media types through the COM enumerator protocol. Both
 * classes work alike: a cursor says what comes next, Next gives items and advances it, Skip moves
 * it without giving anything, and Clone makes an independent enumerator at the same place. What
 * Next gives belongs to the caller: a counted reference to the pin, or a fresh copy of a media
 * type.
 */
#include "Enumerators.h"

namespace VirtualCapture {

PinEnumerator::PinEnumerator(IPin* pin, ULONG position) : pin(pin), position(position)
{
    // The enumerator's own reference keeps the pin alive until the destructor, whatever the
    // creator does with its reference.
    pin->AddRef();
}

PinEnumerator::~PinEnumerator()
{
    pin->Release();
}

STDMETHODIMP PinEnumerator::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IEnumPins) {
        *object = static_cast<IEnumPins*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) PinEnumerator::AddRef()
{
    return ++refs;
}

STDMETHODIMP_(ULONG) PinEnumerator::Release()
{
    // The result is kept in a local because no member may be read after delete this. The atomic
    // decrement lets just one caller see zero.
    const ULONG left = --refs;
    if (left == 0)
        delete this;
    return left;
}

STDMETHODIMP PinEnumerator::Next(ULONG count, IPin** pins, ULONG* fetched)
{
    // A caller asking for one item may omit fetched, since S_OK or S_FALSE already tells it
    // whether the item came.
    if (pins == nullptr || (count > 1 && fetched == nullptr))
        return E_POINTER;
    ULONG given = 0;
    // Position 0 means the pin is still to be given. Next(3) then gives one pin, sets fetched to 1
    // and returns S_FALSE; a further Next(1) gives none.
    if (count > 0 && position == 0) {
        pins[0] = pin;
        pin->AddRef();
        position = 1;
        given = 1;
    }
    if (fetched != nullptr)
        *fetched = given;
    return given == count ? S_OK : S_FALSE;
}

STDMETHODIMP PinEnumerator::Skip(ULONG count)
{
    const ULONG target = position + count;
    // Held at 1, the end. From 0, Skip(1) returns S_OK, while Skip(2) also ends at 1 but returns
    // S_FALSE.
    position = target > 1 ? 1 : target;
    return target <= 1 ? S_OK : S_FALSE;
}

STDMETHODIMP PinEnumerator::Reset()
{
    position = 0;
    return S_OK;
}

STDMETHODIMP PinEnumerator::Clone(IEnumPins** clone)
{
    if (clone == nullptr)
        return E_POINTER;
    *clone = new PinEnumerator(pin, position);
    return S_OK;
}

MediaTypeEnumerator::MediaTypeEnumerator(std::vector<MediaType> types, ULONG position)
    : types(std::move(types)), position(position)
{
}

STDMETHODIMP MediaTypeEnumerator::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IEnumMediaTypes) {
        *object = static_cast<IEnumMediaTypes*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) MediaTypeEnumerator::AddRef()
{
    return ++refs;
}

STDMETHODIMP_(ULONG) MediaTypeEnumerator::Release()
{
    const ULONG left = --refs;
    if (left == 0)
        delete this;
    return left;
}

STDMETHODIMP MediaTypeEnumerator::Next(ULONG count, AM_MEDIA_TYPE** out, ULONG* fetched)
{
    if (out == nullptr || (count > 1 && fetched == nullptr))
        return E_POINTER;
    ULONG given = 0;
    // With four types and the cursor at 2, Next(3) gives two, leaves the cursor at 4 and returns
    // S_FALSE.
    while (given < count && position < types.size()) {
        out[given] = types[position].NewTaskMemCopy();
        // A failed copy is not counted and the cursor stays on that type, so a later call tries it
        // again. Copies already given remain the caller's.
        if (out[given] == nullptr)
            break;
        ++given;
        ++position;
    }
    if (fetched != nullptr)
        *fetched = given;
    return given == count ? S_OK : S_FALSE;
}

STDMETHODIMP MediaTypeEnumerator::Skip(ULONG count)
{
    const ULONG size = static_cast<ULONG>(types.size());
    const ULONG target = position + count;
    // The cursor may equal the size, which means the end. With four types and the cursor at 3,
    // Skip(1) returns S_OK and Skip(2) returns S_FALSE, both ending at 4.
    position = target > size ? size : target;
    return target <= size ? S_OK : S_FALSE;
}

STDMETHODIMP MediaTypeEnumerator::Reset()
{
    position = 0;
    return S_OK;
}

STDMETHODIMP MediaTypeEnumerator::Clone(IEnumMediaTypes** clone)
{
    if (clone == nullptr)
        return E_POINTER;
    *clone = new MediaTypeEnumerator(types, position);
    return S_OK;
}

} // namespace VirtualCapture
