#pragma once

#include <utility>

namespace Emulation {

// One counted reference held by an emulated object (the platform does not use the plug-in's
// holders, so it stays free of plug-in code).
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* shared) : object(shared)
    {
        if (object)
            object->AddRef();
    }
    Ref(const Ref& other) : Ref(other.object) {}
    Ref& operator=(Ref other)
    {
        std::swap(object, other.object);
        return *this;
    }
    ~Ref()
    {
        if (object)
            object->Release();
    }
    T* Get() const { return object; }
    T* operator->() const { return object; }

private:
    T* object = nullptr;
};

} // namespace Emulation
