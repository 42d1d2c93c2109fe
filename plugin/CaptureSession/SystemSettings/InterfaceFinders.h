#pragma once

#include "Platform/DShow.h"
#include "SafeTypes/ComPtr.h"

namespace Quenda {
namespace Kestrix {
namespace DShow {

// The capture filter itself.
template <class Interface>
struct InterfaceFinderSimple {
    static ComPtr<Interface> Find(ICaptureGraphBuilder2*, IBaseFilter* filter) { return ComPtr<Interface>::Share(filter); }
};

// An interface on the capture path of a video filter: interleaved (DV) pins first, as the graph
// builder's own documentation recommends, then plain video.
template <class Interface>
struct InterfaceFinderVideo {
    typedef Interface Type;

    static ComPtr<Interface> Find(ICaptureGraphBuilder2* builder, IBaseFilter* filter)
    {
        ComPtr<Interface> found;
        if (builder == nullptr)
            return found;
        if (SUCCEEDED(builder->FindInterface(
                &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, filter, InterfaceId<Interface>::Get(), found.PutVoid())))
            return found;
        if (SUCCEEDED(builder->FindInterface(
                &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, filter, InterfaceId<Interface>::Get(), found.PutVoid())))
            return found;
        found.Reset();
        return found;
    }
};

// A crossbar upstream of the first one (analog cards chain an audio and a video crossbar).
template <class FirstFinder>
struct InterfaceFinderSecondCrossbar {
    static ComPtr<IAMCrossbar> Find(ICaptureGraphBuilder2* builder, IBaseFilter* filter)
    {
        ComPtr<IAMCrossbar> second;
        const ComPtr<IAMCrossbar> first = FirstFinder::Find(builder, filter);
        if (!first)
            return second;
        ComPtr<IBaseFilter> firstFilter;
        if (FAILED(first.QueryInterface(firstFilter)))
            return second;
        if (FAILED(builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, firstFilter.Get(), InterfaceId<IAMCrossbar>::Get(), second.PutVoid())))
            second.Reset();
        return second;
    }
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
