/*
 * Loads the plug-in library, lets its Registrator fill the registry, and makes the device monitor
 * and the sessions from the DirectShow factories found there. The constructor checks that both
 * factories exist, so Monitor and CreateSession call them without a test. The listener goes to the
 * monitor, while the processor factory and the clock are shared by every session.
 */
#include "Hosting/PluginHost.h"

#include "CommandLine/ToolError.h"
#include "Hosting/PluginLibrary.h"

#include "CaptureUtils/SteadyCaptureClock.h"
#include "Format/ImplNames.h"
#include "Host/DeviceListener.h"
#include "Processing/ProcessorFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace Kestrix {
namespace Capture {

using namespace Quenda::Kestrix;

PluginHost::PluginHost(const std::string& pluginPath)
{
    library = OpenLibrary(pluginPath);
    if (library == nullptr)
        throw RunError("cannot load the plug-in " + pluginPath + ": " + LastLoadError());
    auto registrator = FindRegistrator(library);
    if (registrator == nullptr)
        throw RunError(pluginPath + " is not a capture back-end: it exports no Registrator");
    // The Registrator's address doubles as the symbol by which the loader can be asked for the
    // library's file.
    libraryFile = LoadedFile(library, reinterpret_cast<void*>(registrator), pluginPath);
    registrator(&registry);
    if (!registry.GetDeviceMonitorFactory(Quenda::Proc::ImplNames::DIRECTSHOW)
        || !registry.GetCaptureSessionFactory(Quenda::Proc::ImplNames::DIRECTSHOW))
        throw RunError(pluginPath + " registered no DirectShow factories");
    listener = DeviceListener::Create();
    processors = Quenda::Proc::ProcessorFactory::Create();
    clock = SteadyCaptureClock::Create();
}

PluginHost::~PluginHost()
{
    // The plug-in's objects must be gone before its code is unloaded; the library itself stays
    // mapped until exit, since a released session may still be ending its worker thread.
    monitor.reset();
    listener.reset();
}

// QCoreApplication must exist before this call, as applicationDirPath depends on it.
std::string PluginHost::DefaultPluginPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(PLUGIN_FILE).toStdString();
}

// Made on the first call and kept; the returned reference is to the member and lives as long as
// the host.
const boost::intrusive_ptr<IDeviceMonitor>& PluginHost::Monitor()
{
    if (!monitor)
        monitor = registry.GetDeviceMonitorFactory(Quenda::Proc::ImplNames::DIRECTSHOW)(listener);
    return monitor;
}

// The host keeps no pointer to the session, so its lifetime is the caller's to manage.
boost::intrusive_ptr<ICaptureSession> PluginHost::CreateSession(const CaptureUnits& units)
{
    const CaptureSessionInitializer initializer{units, processors, clock};
    return registry.GetCaptureSessionFactory(Quenda::Proc::ImplNames::DIRECTSHOW)(initializer);
}

} // namespace Capture
} // namespace Kestrix
