/*
 * Records requests for a property dialog instead of showing one. Each OleCreatePropertyFrame call
 * that passes its checks is added to a mutex-guarded list, which PropertyFrameCalls returns as a
 * copy. The active window is a separate atomic, returned as last set.
 */
#include "Emulation/FailurePoints.h"
#include "Emulation/PropertyFrames.h"
#include "Runtime/Stats.h"

#include <atomic>
#include <mutex>

namespace Emulation {
namespace {

struct Frames {
    std::mutex mutex;
    std::vector<PropertyFrameCall> calls;
};

Frames& GetFrames()
{
    static Frames frames;
    return frames;
}

std::atomic<HWND> activeWindow{nullptr};

} // namespace

std::vector<PropertyFrameCall> PropertyFrameCalls()
{
    Frames& frames = GetFrames();
    std::lock_guard<std::mutex> lock(frames.mutex);
    return frames.calls;
}

void ClearPropertyFrameCalls()
{
    Frames& frames = GetFrames();
    std::lock_guard<std::mutex> lock(frames.mutex);
    frames.calls.clear();
}

void SetActiveWindow(HWND window)
{
    activeWindow = window;
}

} // namespace Emulation

extern "C" HRESULT OleCreatePropertyFrame(HWND owner, UINT, UINT, LPCOLESTR caption, ULONG objectCount,
    LPUNKNOWN* objects, ULONG pageCount, LPCLSID pages, LCID, DWORD, LPVOID)
{
    using namespace Emulation;
    // Counted before any check, so failed calls show in the statistics but not in the list.
    Stats::Count(Stats::Get().propertyFrames);
    if (IsFailing(FailurePoint::OleCreatePropertyFrame))
        return E_FAIL;
    if ((objectCount > 0 && !objects) || (pageCount > 0 && !pages))
        return E_POINTER;
    PropertyFrameCall call;
    call.owner = owner;
    call.caption = caption ? caption : L"";
    call.objectCount = objectCount;
    // Stays true only if there is at least one object and every one hands out
    // ISpecifyPropertyPages; a single null or refusal clears it.
    call.objectsHavePages = objectCount > 0;
    for (ULONG i = 0; i < objectCount; ++i) {
        ISpecifyPropertyPages* specify = nullptr;
        if (!objects[i] || FAILED(objects[i]->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify))) || !specify)
            call.objectsHavePages = false;
        // A successful query added a reference, which must be given back.
        if (specify)
            specify->Release();
    }
    call.pages.assign(pages, pages + pageCount);
    Frames& frames = GetFrames();
    // Locked only now, so the objects' own QueryInterface and Release code runs without the mutex
    // held.
    std::lock_guard<std::mutex> lock(frames.mutex);
    frames.calls.push_back(std::move(call));
    return S_OK;
}

extern "C" HWND GetActiveWindow()
{
    return Emulation::activeWindow.load();
}
