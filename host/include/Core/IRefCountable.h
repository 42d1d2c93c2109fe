#pragma once

#include "Core/HostApi.h"

namespace Quenda {

// Base of every object that travels as boost::intrusive_ptr. Counts returned are the value
// after the change; the Release that returns 0 has deleted the object.
class QUENDA_HOST_API IRefCountable {
public:
    virtual ~IRefCountable();
    virtual long AddRef() const = 0;
    virtual long GetRefCount() const = 0;
    virtual long Release() const = 0;
};

QUENDA_HOST_API void intrusive_ptr_add_ref(const IRefCountable* object);
QUENDA_HOST_API void intrusive_ptr_release(const IRefCountable* object);

} // namespace Quenda
