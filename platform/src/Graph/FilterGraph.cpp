/*
 * A filter graph that only records which filters were added, and a process-wide count of the
 * graphs using a device. AddFilter fills the list that Holds and HoldsDevice search under the
 * graph's mutex. Constructor and destructor keep the live list current, and GraphsHolding walks
 * it.
 */
#include "Graph/FilterGraph.h"

#include "Emulation/FailurePoints.h"
#include "Emulation/Graphs.h"
#include "Objects/EmulatedDevice.h"
#include "Runtime/ClassTable.h"

#include <algorithm>

namespace Emulation {
namespace {

HRESULT CreateFilterGraph(REFIID riid, void** object)
{
    if (IsFailing(FailurePoint::CreateFilterGraph))
        return E_FAIL;
    return HandOut(new FilterGraph, riid, object);
}

const ClassRegistration registration(CLSID_FilterGraph, &CreateFilterGraph);

// Every live graph, for GraphsHolding. Taken before a graph's own mutex, never inside it.
std::mutex liveMutex;
// Plain pointers that own nothing; they stay valid because the destructor removes its entry.
std::vector<const FilterGraph*> live;

} // namespace

FilterGraph::FilterGraph()
{
    const std::lock_guard<std::mutex> lock(liveMutex);
    live.push_back(this);
}

FilterGraph::~FilterGraph()
{
    // Waits for a running GraphsHolding, so the filters are not destroyed while it reads them.
    const std::lock_guard<std::mutex> lock(liveMutex);
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

bool FilterGraph::HoldsDevice(const std::string& displayName) const
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& held : filters) {
        const auto entry = DeviceOf(held.Get());
        if (entry && entry->device->displayName && *entry->device->displayName == displayName)
            return true;
    }
    return false;
}

int GraphsHolding(const std::string& displayName)
{
    const std::lock_guard<std::mutex> lock(liveMutex);
    // Counts graphs, not filters: one graph holding the device twice adds 1.
    return static_cast<int>(std::count_if(live.begin(), live.end(),
        [&](const FilterGraph* graph) { return graph->HoldsDevice(displayName); }));
}

HRESULT FilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR)
{
    if (!filter)
        return E_POINTER;
    // A filter with no device entry skips this refusal and is added.
    const auto device = DeviceOf(filter);
    if (device && device->device->addFilterFails)
        return E_FAIL;
    std::lock_guard<std::mutex> lock(mutex);
    filters.emplace_back(filter);
    return S_OK;
}

bool FilterGraph::Holds(IBaseFilter* filter) const
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& held : filters) {
        if (held.Get() == filter)
            return true;
    }
    return false;
}

void* FilterGraph::FindInterface(REFIID riid)
{
    // IGraphBuilder derives from IFilterGraph, so one pointer serves both.
    if (IsEqualGUID(riid, IID_IGraphBuilder) || IsEqualGUID(riid, IID_IFilterGraph))
        return static_cast<IGraphBuilder*>(this);
    return nullptr;
}

} // namespace Emulation
