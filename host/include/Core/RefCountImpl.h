#pragma once

#include "Core/HostApi.h"

#include <atomic>

namespace Quenda {

// Thread-safe reference count member. A copied object starts with its own count of 0.
class QUENDA_HOST_API RefCountImpl {
public:
    RefCountImpl() noexcept = default;
    RefCountImpl(const RefCountImpl&) noexcept {}
    RefCountImpl& operator=(const RefCountImpl&) noexcept { return *this; }

    long AddRefImpl() const noexcept;
    // 0 means the caller must delete the owner.
    long ReleaseImpl() const noexcept;
    long GetRefCountImpl() const noexcept;

private:
    mutable std::atomic<long> count{0};
};

} // namespace Quenda

// Implements the IRefCountable operations of a class over its RefCountImpl member.
#define QUENDA_IMPLEMENT_REFCOUNT(member)                                                          \
    long AddRef() const override { return member.AddRefImpl(); }                                   \
    long GetRefCount() const override { return member.GetRefCountImpl(); }                         \
    long Release() const override                                                                  \
    {                                                                                              \
        const long remaining = member.ReleaseImpl();                                               \
        if (remaining == 0)                                                                        \
            delete this;                                                                           \
        return remaining;                                                                          \
    }
