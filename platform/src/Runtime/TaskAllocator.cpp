/*
 * Implements the COM task allocator on top of malloc and free, with a mutex-guarded map of live
 * blocks beside it. CoTaskMemAlloc enters a block, CoTaskMemFree takes it out, and the map's size
 * is the leak figure given to Stats. The IMalloc object from CoGetMalloc forwards to the same two
 * functions, so a block may be allocated by one route and freed by the other.
 */
#include "Emulation/FailurePoints.h"
#include "Objects/ComObject.h"
#include "Runtime/Stats.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace Emulation {
namespace {

// Every block is remembered until freed, so leaks and double frees are visible to tests
// instead of being silent heap damage.
struct Blocks {
    std::mutex mutex;
    std::unordered_map<void*, SIZE_T> live;
};

Blocks& GetBlocks()
{
    static Blocks* blocks = new Blocks; // outlives every static destructor that may still free
    return *blocks;
}

class TaskAllocator final : public ComObject<IMalloc> {
public:
    void* Alloc(SIZE_T size) override { return CoTaskMemAlloc(size); }
    void Free(void* memory) override { CoTaskMemFree(memory); }

protected:
    void* FindInterface(REFIID riid) override
    {
        return IsEqualGUID(riid, IID_IMalloc) ? static_cast<IMalloc*>(this) : nullptr;
    }
};

} // namespace

namespace Stats {
std::int64_t UnfreedTaskAllocations()
{
    Blocks& blocks = GetBlocks();
    std::lock_guard<std::mutex> lock(blocks.mutex);
    return static_cast<std::int64_t>(blocks.live.size());
}
} // namespace Stats

} // namespace Emulation

extern "C" LPVOID CoTaskMemAlloc(SIZE_T size)
{
    // A request for 0 bytes takes 1, since malloc(0) may return null, which would read as out of
    // memory; the map still records 0.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (!memory)
        return nullptr;
    Emulation::Blocks& blocks = Emulation::GetBlocks();
    std::lock_guard<std::mutex> lock(blocks.mutex);
    blocks.live.emplace(memory, size);
    return memory;
}

extern "C" void CoTaskMemFree(LPVOID memory)
{
    if (!memory)
        return;
    Emulation::Blocks& blocks = Emulation::GetBlocks();
    {
        std::lock_guard<std::mutex> lock(blocks.mutex);
        // Erased before std::free: once freed, the address could be given to another thread's
        // allocation, whose new entry would then be the one removed. An unknown or already freed
        // pointer is counted and never reaches std::free.
        if (blocks.live.erase(memory) == 0) {
            Emulation::Stats::Count(Emulation::Stats::Get().invalidFrees);
            return;
        }
    }
    std::free(memory);
}

extern "C" HRESULT CoGetMalloc(DWORD memContext, IMalloc** malloc)
{
    if (!malloc)
        return E_POINTER;
    *malloc = nullptr;
    if (memContext != MEMCTX_TASK)
        return E_INVALIDARG;
    if (Emulation::IsFailing(Emulation::FailurePoint::GetMalloc))
        return E_FAIL;
    *malloc = new Emulation::TaskAllocator;
    return S_OK;
}
