/*
 * Answers COM calls on a crossbar or TV tuner in front of a capture device, using only the device
 * description and the kind fixed at construction. Describe turns that kind into the matching
 * optional part of the device. FindInterface and GetPages both consult it, so the property-pages
 * interface and the pages themselves depend on the same condition.
 */
#include "Graph/UpstreamFilterObject.h"

#include "Objects/PropertyPagesAnswer.h"

namespace Emulation {

const UpstreamFilter* UpstreamFilterObject::Describe(const Device& device, Kind kind)
{
    const std::optional<UpstreamFilter>& filter = kind == Kind::Crossbar ? device.crossbar
        : kind == Kind::SecondCrossbar                                   ? device.secondCrossbar
                                                                         : device.tvTuner;
    // Points into the device itself, so the result lasts only as long as the caller keeps that
    // device alive.
    return filter ? &*filter : nullptr;
}

HRESULT UpstreamFilterObject::EnumPins(IEnumPins** enumerator)
{
    if (enumerator)
        *enumerator = nullptr;
    return E_NOTIMPL;
}

HRESULT UpstreamFilterObject::GetPages(CAUUID* pages)
{
    // The seeds come out as 1 for Crossbar, 2 for SecondCrossbar and 3 for TvTuner.
    const UpstreamFilter* filter = Describe(*entry.device, kind);
    if (!filter || !filter->pages)
        return E_NOTIMPL;
    // The seed keeps the page identifiers of the three kinds (and of the filter, seed 0) apart.
    return AnswerGetPages(*filter->pages, 1 + static_cast<std::uint32_t>(kind), pages);
}

void* UpstreamFilterObject::FindInterface(REFIID riid)
{
    if (IsEqualGUID(riid, IID_IBaseFilter) || IsEqualGUID(riid, IID_IMediaFilter) || IsEqualGUID(riid, IID_IPersist))
        return static_cast<IBaseFilter*>(this);
    if (IsEqualGUID(riid, IID_IAMCrossbar) && kind != Kind::TvTuner)
        return static_cast<IAMCrossbar*>(this);
    if ((IsEqualGUID(riid, IID_IAMTVTuner) || IsEqualGUID(riid, IID_IAMTuner)) && kind == Kind::TvTuner)
        return static_cast<IAMTVTuner*>(this);
    const UpstreamFilter* filter = Describe(*entry.device, kind);
    if (IsEqualGUID(riid, IID_ISpecifyPropertyPages) && filter && filter->pages)
        return static_cast<ISpecifyPropertyPages*>(this);
    if (IsEqualGUID(riid, IID_IEmulatedDevice))
        return static_cast<IEmulatedDevice*>(this);
    return nullptr;
}

} // namespace Emulation
