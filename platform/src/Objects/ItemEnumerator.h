#pragma once

#include "Objects/ComObject.h"

#include <algorithm>
#include <cstddef>

namespace Emulation {

// The cursor every emulated IEnum* object shares, over a list fixed when the enumerator was made
// (later hot-plug or profile changes are not seen, as with a real enumerator). Derived classes say
// how many items there are and make the one at an index as a new reference; a null from Make ends
// the batch short (S_FALSE) with the cursor left on that item, as a driver out of memory would.
// Clone stays E_NOTIMPL: nothing in the plug-in or its tests clones an enumerator.
template <class Interface, class Item, const IID& InterfaceIid>
class ItemEnumerator : public ComObject<Interface> {
public:
    HRESULT Next(ULONG count, Item** items, ULONG* fetched) override
    {
        if (!items || (count > 1 && !fetched))
            return E_POINTER;
        ULONG given = 0;
        while (given < count && next < Count()) {
            Item* made = Make(next);
            if (!made)
                break;
            items[given++] = made;
            ++next;
        }
        if (fetched)
            *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        next = std::min(Count(), next + count);
        return next < Count() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        next = 0;
        return S_OK;
    }

protected:
    virtual std::size_t Count() const = 0;
    virtual Item* Make(std::size_t index) = 0;

    void* FindInterface(REFIID riid) override
    {
        return IsEqualGUID(riid, InterfaceIid) ? static_cast<Interface*>(this) : nullptr;
    }

private:
    std::size_t next = 0;
};

} // namespace Emulation
