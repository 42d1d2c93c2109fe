/*
 * Collects the driver dialogs of a session's devices, all within the constructor; afterwards the
 * list is only read. The filters are bound first and their own pages taken, then the filters go
 * into a private graph in which the capture graph builder can look for crossbars and a TV tuner.
 * Each search runs through AddSettings, which has a factory build a settings object and keeps it
 * only if it turned out valid. A COM failure during the set-up ends the constructor early and
 * leaves the list with what was found up to then.
 */
#include "CaptureSession/SystemSettings/SystemSettingsProvider.h"

#include "CaptureInterfaces/CaptureType.h"
#include "CaptureSession/SystemSettings/InterfaceFinders.h"
#include "CaptureSession/SystemSettings/SystemSettingsImpl.h"
#include "Core/StringConversion.h"
#include "SafeTypes/DShowMoniker.h"

#include <glog/logging.h>

namespace Quenda {
namespace Kestrix {
namespace DShow {
namespace {

typedef IDeviceSystemSettings::SettingsType Kind;

typedef SystemSettingsImpl<IBaseFilter, InterfaceFinderSimple<IBaseFilter>, Kind::SETTINGS_TYPE_FILTER> FilterSettings;
typedef SystemSettingsImpl<IAMCrossbar, InterfaceFinderVideo<IAMCrossbar>, Kind::SETTINGS_TYPE_CROSSBAR> CrossbarSettings;
// This finder is built on the first crossbar's finder: it repeats that search and then looks
// upstream from its result.
typedef SystemSettingsImpl<IAMCrossbar, InterfaceFinderSecondCrossbar<InterfaceFinderVideo<IAMCrossbar>>,
    Kind::SETTINGS_TYPE_SECOND_CROSSBAR>
    SecondCrossbarSettings;
typedef SystemSettingsImpl<IAMTVTuner, InterfaceFinderVideo<IAMTVTuner>, Kind::SETTINGS_TYPE_TV_TUNER> TvTunerSettings;

// Gives every settings class the same signature, so that AddSettings can take any of them as a
// SettingsFactory. The object goes straight into a counted pointer because its destructor is
// private and only the reference count can end it.
template <class Settings>
boost::intrusive_ptr<BaseSystemSettings> Make(std::uint32_t captureType, const std::string& name,
    const std::string& id, ICaptureGraphBuilder2* builder, IBaseFilter* filter)
{
    return boost::intrusive_ptr<BaseSystemSettings>(new Settings(captureType, name, id, builder, filter));
}

// The log lines are the plug-in's own: they name the kinds the same way whatever the host's
// GetTypeName (which makes the captions) calls them.
const char* KindName(Kind::Value kind)
{
    // There is no default label, so a compiler can warn when a kind is added without a name here.
    switch (kind) {
    case Kind::SETTINGS_TYPE_FILTER:
        return "filter";
    case Kind::SETTINGS_TYPE_CROSSBAR:
        return "crossbar";
    case Kind::SETTINGS_TYPE_SECOND_CROSSBAR:
        return "second crossbar";
    case Kind::SETTINGS_TYPE_TV_TUNER:
        return "tv-tuner";
    case Kind::SETTINGS_TYPE_PIN:
        break;
    }
    return "unknown";
}

constexpr std::uint32_t VIDEO = CaptureType::CAPTURE_TYPE_VIDEO;
constexpr std::uint32_t AUDIO = CaptureType::CAPTURE_TYPE_AUDIO;

} // namespace

SystemSettingsProvider::SystemSettingsProvider(const boost::intrusive_ptr<ICaptureDeviceDShow>& audioDevice,
    const boost::intrusive_ptr<ICaptureDeviceDShow>& videoDevice)
{
    // A failure here leaves the list empty: it returns before any filter is bound, so not even the
    // filters' own pages are offered.
    if (FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
            captureGraphBuilder.PutVoid())))
        return;
    if (videoDevice)
        videoFilter = videoDevice->GetMoniker().GetFilter();
    // One device capturing both kinds has one filter; binding it twice would put two instances
    // of the same driver into the graph.
    if (audioDevice && (!videoDevice || audioDevice->GetId() != videoDevice->GetId()))
        audioFilter = audioDevice->GetMoniker().GetFilter();

    AddSettings(VIDEO, videoDevice, videoFilter, Make<FilterSettings>, Kind::SETTINGS_TYPE_FILTER);
    // For one device capturing both kinds audioFilter is null, so this call adds nothing and the
    // shared filter is listed once, as video.
    AddSettings(AUDIO, audioDevice, audioFilter, Make<FilterSettings>, Kind::SETTINGS_TYPE_FILTER);

    // The filter pages above need no graph, which is why they are taken first: a failure from here
    // on costs only the crossbar and tuner dialogs.
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
            IID_IGraphBuilder, filterGraph.PutVoid())))
        return;
    if (FAILED(captureGraphBuilder->SetFiltergraph(filterGraph.Get())))
        return;
    // Both filters must be in the builder's graph before the searches below, because FindInterface
    // works on that graph.
    AddToGraph(videoDevice, videoFilter);
    AddToGraph(audioDevice, audioFilter);

    // The second crossbar is reached through the first, so it is looked for only when the first
    // gave a valid dialog.
    if (AddSettings(VIDEO, videoDevice, videoFilter, Make<CrossbarSettings>, Kind::SETTINGS_TYPE_CROSSBAR))
        AddSettings(VIDEO, videoDevice, videoFilter, Make<SecondCrossbarSettings>, Kind::SETTINGS_TYPE_SECOND_CROSSBAR);
    AddSettings(VIDEO, videoDevice, videoFilter, Make<TvTunerSettings>, Kind::SETTINGS_TYPE_TV_TUNER);
}

SystemSettingsProvider::~SystemSettingsProvider() = default;

void SystemSettingsProvider::AddToGraph(
    const boost::intrusive_ptr<ICaptureDeviceDShow>& device, const ComPtr<IBaseFilter>& filter)
{
    // A filter is only ever taken from a non-null device, so this check also covers the device
    // used below.
    if (!filter)
        return;
    const std::string name = device->GetName();
    const std::wstring wideName = Core::WstringFromUtf8(name);
    // A refusal is only logged; the searches still run, and a dialog they cannot find is simply
    // not listed.
    if (FAILED(filterGraph->AddFilter(filter.Get(), wideName.c_str())))
        LOG(WARNING) << "Cannot add filter to graph builder: " << name;
}

bool SystemSettingsProvider::AddSettings(std::uint32_t captureType,
    const boost::intrusive_ptr<ICaptureDeviceDShow>& device, const ComPtr<IBaseFilter>& filter,
    const SettingsFactory& factory, IDeviceSystemSettings::SettingsType::Value kind)
{
    // A missing device or filter is an expected case and returns without the warning below, which
    // is kept for searches that came back without pages.
    if (!device || !filter)
        return false;
    const std::string name = device->GetName();
    const char* const kindName = KindName(kind);
    VLOG(30) << name << ": " << kindName << " searching...";
    const boost::intrusive_ptr<BaseSystemSettings> found
        = factory(captureType, name, device->GetId(), captureGraphBuilder.Get(), filter.Get());
    if (found && found->IsValid()) {
        // The list holds the interface type, so a second counted pointer is made from the raw one;
        // it takes its own reference and outlives found.
        settings.emplace_back(found.get());
        VLOG(30) << name << ": " << kindName << " found";
        return true;
    }
    LOG(WARNING) << name << ": cannot find " << kindName;
    return false;
}

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
