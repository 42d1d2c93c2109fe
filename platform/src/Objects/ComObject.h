#pragma once

#include "Platform/DShow.h"
#include "Runtime/Stats.h"

#include <atomic>

namespace Emulation {

// Base of every emulated COM object: the reference count and the live-object tally. The final
// Release deletes the object on the releasing thread, as in-process COM servers do. Derived
// classes answer FindInterface with the interface pointer for an IID or null; IUnknown must
// always give the same pointer (COM identity), the first interface in the list.
template <class First, class... Rest>
class ComObject : public First, public Rest... {
public:
    ComObject() { Stats::Count(Stats::Get().liveObjects); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    virtual ~ComObject() { Stats::Get().liveObjects.fetch_sub(1, std::memory_order_relaxed); }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        void* found = IsEqualGUID(riid, IID_IUnknown) ? static_cast<IUnknown*>(static_cast<First*>(this))
                                                        : FindInterface(riid);
        *object = found;
        if (!found)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++references); }
    ULONG Release() override
    {
        const long left = --references;
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

protected:
    virtual void* FindInterface(REFIID riid) = 0;

private:
    std::atomic<long> references{1};
};

// Hands a freshly made object (one reference) out through an out-parameter as the asked IID.
template <class Object>
HRESULT HandOut(Object* made, REFIID riid, void** result)
{
    const HRESULT hr = made->QueryInterface(riid, result);
    made->Release();
    return hr;
}

} // namespace Emulation
