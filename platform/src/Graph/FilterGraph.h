#pragma once

#include "Objects/ComObject.h"
#include "Objects/Ref.h"

#include <mutex>
#include <vector>

namespace Emulation {

// CLSID_FilterGraph: holds the filters added to it. It is never run; the capture graph builder
// only asks it which filters it holds.
class FilterGraph final : public ComObject<IGraphBuilder> {
public:
    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override;
    bool Holds(IBaseFilter* filter) const;

protected:
    void* FindInterface(REFIID riid) override;

private:
    mutable std::mutex mutex;
    std::vector<Ref<IBaseFilter>> filters;
};

} // namespace Emulation
