#pragma once

#include "CaptureInterfaces/CaptureSessionInitializer.h"
#include "CaptureInterfaces/IBackendRegistry.h"
#include "CaptureInterfaces/ICaptureDevice.h"
#include "CaptureInterfaces/ICaptureSession.h"
#include "CaptureInterfaces/ICaptureSettings.h"
#include "CaptureInterfaces/IDeviceListener.h"
#include "CaptureInterfaces/IDeviceMonitor.h"
#include "Core/CoInitializer.h"
#include "Host/BackendRegistry.h"

#include <boost/intrusive_ptr.hpp>

#include <memory>
#include <string>

namespace Quenda {
namespace Proc {
class IProcessorFactory;
}
} // namespace Quenda

namespace Kestrix {
namespace Capture {

// The tool as a host: COM on the main thread, the plug-in loaded from its file and registered,
// a device listener, a processor factory and a capture clock. Everything else goes through the
// objects the plug-in hands out. Main thread only.
class PluginHost {
public:
    // Throws RunError naming the library when it cannot be loaded or has no Registrator.
    explicit PluginHost(const std::string& pluginPath);
    ~PluginHost();

    // The default plug-in: the one built beside the tool's executable.
    static std::string DefaultPluginPath();

    // The file the plug-in was loaded from, as the dynamic loader found it.
    const std::string& LibraryFile() const { return libraryFile; }

    const boost::intrusive_ptr<Quenda::Kestrix::IDeviceMonitor>& Monitor();
    // Throws what the plug-in throws (for example "Incompatible device and settings").
    boost::intrusive_ptr<Quenda::Kestrix::ICaptureSession> CreateSession(const Quenda::Kestrix::CaptureUnits& units);

private:
    Quenda::Core::CoInitializer com;
    void* library = nullptr;
    std::string libraryFile;
    Quenda::Kestrix::BackendRegistry registry;
    boost::intrusive_ptr<Quenda::Kestrix::IDeviceListener> listener;
    boost::intrusive_ptr<Quenda::Proc::IProcessorFactory> processors;
    std::shared_ptr<Quenda::Kestrix::ICaptureClock> clock;
    boost::intrusive_ptr<Quenda::Kestrix::IDeviceMonitor> monitor;
};

} // namespace Capture
} // namespace Kestrix
