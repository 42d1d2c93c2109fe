#include "Core/IRefCountable.h"
#include "Core/RefCountImpl.h"

namespace Quenda {

IRefCountable::~IRefCountable() = default;

void intrusive_ptr_add_ref(const IRefCountable* object)
{
    object->AddRef();
}

void intrusive_ptr_release(const IRefCountable* object)
{
    object->Release();
}

long RefCountImpl::AddRefImpl() const noexcept
{
    return count.fetch_add(1, std::memory_order_relaxed) + 1;
}

long RefCountImpl::ReleaseImpl() const noexcept
{
    // acq_rel: the deleting thread must see every write made by the other owners.
    return count.fetch_sub(1, std::memory_order_acq_rel) - 1;
}

long RefCountImpl::GetRefCountImpl() const noexcept
{
    return count.load(std::memory_order_acquire);
}

} // namespace Quenda
