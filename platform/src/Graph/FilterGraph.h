#pragma once

#include "Objects/ComObject.h"
#include "Objects/Ref.h"

#include <mutex>
#include <string>
#include <vector>

namespace Emulation {

// CLSID_FilterGraph: holds the filters added to it. It is never run; the capture graph builder
// only asks it which filters it holds.
class FilterGraph final : public ComObject<IGraphBuilder> {
public:
    FilterGraph();
    ~FilterGraph() override;
    FilterGraph(const FilterGraph&) = delete;
    FilterGraph& operator=(const FilterGraph&) = delete;

    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override;
    bool Holds(IBaseFilter* filter) const;
    bool HoldsDevice(const std::string& displayName) const;

protected:
    void* FindInterface(REFIID riid) override;

private:
    mutable std::mutex mutex;
    std::vector<Ref<IBaseFilter>> filters;
};

} // namespace Emulation
