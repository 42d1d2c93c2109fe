// CLSID_CaptureGraphBuilder2: finds the filters in front of a device's capture filter once
// that filter is in the builder's graph, as the real builder walks the graph upstream.

#include "Emulation/FailurePoints.h"
#include "Graph/FilterGraph.h"
#include "Graph/UpstreamFilterObject.h"
#include "Objects/EmulatedDevice.h"
#include "Objects/Ref.h"
#include "Runtime/ClassTable.h"

#include <algorithm>
#include <mutex>

namespace Emulation {
namespace {

using Kind = UpstreamFilterObject::Kind;

// One and the same pin must be an output, be of the capture category and list majorType; matches
// spread over several pins do not count.
bool HasCapturePinOf(const Device& device, const GUID& majorType)
{
    return std::any_of(device.pins.begin(), device.pins.end(), [&](const Pin& pin) {
        return pin.direction == PinDirection::Output && pin.category == PinCategory::Capture
            && std::any_of(pin.mediaTypes.begin(), pin.mediaTypes.end(),
                [&](const GUID& type) { return IsEqualGUID(type, majorType); });
    });
}

class CaptureGraphBuilder final : public ComObject<ICaptureGraphBuilder2> {
public:
    HRESULT SetFiltergraph(IGraphBuilder* graph) override
    {
        // Null is refused, so a graph once set can be replaced but not cleared.
        if (!graph)
            return E_POINTER;
        // Tested before the assignment, so a simulated failure leaves the earlier graph in place.
        if (IsFailing(FailurePoint::SetFiltergraph))
            return E_FAIL;
        std::lock_guard<std::mutex> lock(mutex);
        this->graph = Ref<IGraphBuilder>(graph);
        return S_OK;
    }

    // Walks upstream one step per call. A capture filter with PIN_CATEGORY_CAPTURE yields the
    // first crossbar or the tuner, chosen by riid; passing that crossbar back with
    // LOOK_UPSTREAM_ONLY yields the second. Each result is a new object made from the filter's
    // device entry.
    HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // From here on a failure leaves the caller's pointer null.
        const auto entry = DeviceOf(filter);
        if (!entry || !InGraph(filter))
            return E_FAIL;
        const Device& device = *entry->device;

        Kind kind;
        if (category && IsEqualGUID(*category, LOOK_UPSTREAM_ONLY)) {
            // Upstream of the first crossbar only the second one can be found.
            auto* upstream = dynamic_cast<UpstreamFilterObject*>(filter);
            if (!upstream || upstream->GetKind() != Kind::Crossbar || !IsEqualGUID(riid, IID_IAMCrossbar))
                return E_FAIL;
            kind = Kind::SecondCrossbar;
        } else if (category && IsEqualGUID(*category, PIN_CATEGORY_CAPTURE) && type && HasCapturePinOf(device, *type)) {
            if (IsEqualGUID(riid, IID_IAMCrossbar))
                kind = Kind::Crossbar;
            else if (IsEqualGUID(riid, IID_IAMTVTuner))
                kind = Kind::TvTuner;
            else
                return E_NOINTERFACE;
        } else {
            return E_FAIL;
        }
        // The device's profile decides whether a filter of this kind exists; a null description
        // ends the search.
        const UpstreamFilter* described = UpstreamFilterObject::Describe(device, kind);
        if (!described)
            return E_FAIL;
        // Dereferencing type is sound here: any kind but SecondCrossbar came through the capture
        // branch, which requires it. A device without upstreamPinType accepts whichever type its
        // capture pin matched.
        if (kind != Kind::SecondCrossbar && device.upstreamPinType && !IsEqualGUID(*device.upstreamPinType, *type))
            return E_FAIL;
        return HandOut(new UpstreamFilterObject(*entry, kind), riid, object);
    }

    static HRESULT Create(REFIID riid, void** object)
    {
        if (IsFailing(FailurePoint::CreateCaptureGraphBuilder))
            return E_FAIL;
        return HandOut(new CaptureGraphBuilder, riid, object);
    }

protected:
    void* FindInterface(REFIID riid) override
    {
        // The cast matters because the result travels as void*: it has to point at the interface's
        // own part of the object.
        return IsEqualGUID(riid, IID_ICaptureGraphBuilder2) ? static_cast<ICaptureGraphBuilder2*>(this) : nullptr;
    }

private:
    // The capture filter must be in the graph; a filter the builder made itself is reached
    // through it.
    bool InGraph(IBaseFilter* filter) const
    {
        // Held while Holds takes the graph's mutex, so the order is builder first, then graph;
        // graph code must not call back into a builder under its own lock.
        std::lock_guard<std::mutex> lock(mutex);
        // Null both when no graph was set and when the graph is not the emulation's own, so either
        // case fails the search.
        auto* held = dynamic_cast<FilterGraph*>(graph.Get());
        if (!held)
            return false;
        return held->Holds(filter) || dynamic_cast<UpstreamFilterObject*>(filter) != nullptr;
    }

    mutable std::mutex mutex;
    Ref<IGraphBuilder> graph;
};

const ClassRegistration registration(CLSID_CaptureGraphBuilder2, &CaptureGraphBuilder::Create);

} // namespace
} // namespace Emulation
