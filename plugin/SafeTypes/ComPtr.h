#pragma once

#include "Platform/Com.h"
#include "SafeTypes/InterfaceId.h"

#include <cstddef>
#include <utility>

namespace Quenda {
namespace Kestrix {
namespace DShow {

// Owns one counted COM reference (or none). Copies add a reference, destruction releases it.
// Out-parameters go through Put()/PutVoid(), which release what is held before handing out the
// address, so a reused holder never leaks its previous object. Not synchronised: each thread
// keeps its own copy.
template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    ComPtr(const ComPtr& other) noexcept : object(other.object) { AddRefHeld(); }
    ComPtr(ComPtr&& other) noexcept : object(other.object) { other.object = nullptr; }
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& other) noexcept
    {
        ComPtr copy(other);
        Swap(copy);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        ComPtr moved(std::move(other));
        Swap(moved);
        return *this;
    }

    // Takes over a reference the caller already owns (for example one returned by a COM call).
    static ComPtr Adopt(T* owned) noexcept
    {
        ComPtr result;
        result.object = owned;
        return result;
    }
    // Adds a reference of its own to a borrowed pointer.
    static ComPtr Share(T* borrowed) noexcept
    {
        ComPtr result = Adopt(borrowed);
        result.AddRefHeld();
        return result;
    }

    T* Get() const noexcept { return object; }
    T* operator->() const noexcept { return object; }
    explicit operator bool() const noexcept { return object != nullptr; }

    T** Put() noexcept
    {
        Reset();
        return &object;
    }
    void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }

    void Reset() noexcept
    {
        T* held = object;
        object = nullptr;
        if (held)
            held->Release();
    }
    [[nodiscard]] T* Detach() noexcept
    {
        T* held = object;
        object = nullptr;
        return held;
    }
    void Swap(ComPtr& other) noexcept { std::swap(object, other.object); }

    // QueryInterface into another holder, the IID taken from the holder's type; returns the
    // call's HRESULT (E_POINTER when empty).
    template <class U>
    HRESULT QueryInterface(ComPtr<U>& result) const
    {
        if (!object) {
            result.Reset();
            return E_POINTER;
        }
        return object->QueryInterface(InterfaceId<U>::Get(), result.PutVoid());
    }

private:
    void AddRefHeld() noexcept
    {
        if (object)
            object->AddRef();
    }

    T* object = nullptr;
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
