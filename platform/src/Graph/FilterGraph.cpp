#include "Graph/FilterGraph.h"

#include "Emulation/FailurePoints.h"
#include "Objects/EmulatedDevice.h"
#include "Runtime/ClassTable.h"

namespace Emulation {
namespace {

HRESULT CreateFilterGraph(REFIID riid, void** object)
{
    if (IsFailing(FailurePoint::CreateFilterGraph))
        return E_FAIL;
    return HandOut(new FilterGraph, riid, object);
}

const ClassRegistration registration(CLSID_FilterGraph, &CreateFilterGraph);

} // namespace

HRESULT FilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR)
{
    if (!filter)
        return E_POINTER;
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
    if (IsEqualGUID(riid, IID_IGraphBuilder) || IsEqualGUID(riid, IID_IFilterGraph))
        return static_cast<IGraphBuilder*>(this);
    return nullptr;
}

} // namespace Emulation
