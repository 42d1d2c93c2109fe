#pragma once

#include "CaptureInterfaces/IDeviceSystemSettings.h"
#include "CaptureSession/SystemSettings/BaseSystemSettings.h"
#include "Core/CoInitializer.h"
#include "Interfaces/ICaptureDeviceDShow.h"
#include "Platform/DShow.h"
#include "SafeTypes/ComPtr.h"

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Quenda {
namespace Kestrix {
namespace DShow {

// Finds the driver dialogs behind a session's devices: the capture filters' own pages, and the
// crossbars and TV tuner in front of the video filter, which the capture graph builder reaches
// once the filters sit in a graph of the provider's own (never run).
// Built on the thread that constructs the session, which keeps COM initialised meanwhile;
// immutable afterwards, so GetSettings from any thread.
class SystemSettingsProvider {
public:
    // Either device may be null. Never throws for a COM failure.
    SystemSettingsProvider(const boost::intrusive_ptr<ICaptureDeviceDShow>& audioDevice,
        const boost::intrusive_ptr<ICaptureDeviceDShow>& videoDevice);
    ~SystemSettingsProvider();
    SystemSettingsProvider(const SystemSettingsProvider&) = delete;
    SystemSettingsProvider& operator=(const SystemSettingsProvider&) = delete;

    const std::vector<boost::intrusive_ptr<IDeviceSystemSettings>>& GetSettings() const { return settings; }

private:
    typedef std::function<boost::intrusive_ptr<BaseSystemSettings>(
        std::uint32_t, const std::string&, const std::string&, ICaptureGraphBuilder2*, IBaseFilter*)>
        SettingsFactory;

    bool AddSettings(std::uint32_t captureType, const boost::intrusive_ptr<ICaptureDeviceDShow>& device,
        const ComPtr<IBaseFilter>& filter, const SettingsFactory& factory, IDeviceSystemSettings::SettingsType::Value kind);
    void AddToGraph(const boost::intrusive_ptr<ICaptureDeviceDShow>& device, const ComPtr<IBaseFilter>& filter);

    // Declaration order is release order reversed: the graph and filters go before the settings,
    // COM itself last.
    Core::CoInitializer coInitializer;
    std::vector<boost::intrusive_ptr<IDeviceSystemSettings>> settings;
    ComPtr<ICaptureGraphBuilder2> captureGraphBuilder;
    ComPtr<IBaseFilter> audioFilter;
    ComPtr<IBaseFilter> videoFilter;
    ComPtr<IGraphBuilder> filterGraph;
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
