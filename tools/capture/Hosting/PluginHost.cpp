#include "Hosting/PluginHost.h"

#include "CommandLine/ToolError.h"

#include "CaptureUtils/SteadyCaptureClock.h"
#include "Format/ImplNames.h"
#include "Host/DeviceListener.h"
#include "Processing/ProcessorFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace Kestrix {
namespace Capture {

using namespace Quenda::Kestrix;

namespace {

#ifdef _WIN32
constexpr char PLUGIN_FILE[] = "kestrix_dshow.dll";

void* OpenLibrary(const std::string& path)
{
    return LoadLibraryW(QString::fromStdString(path).toStdWString().c_str());
}

std::string LastLoadError()
{
    return "Windows error " + std::to_string(GetLastError());
}

RegistratorFunction FindRegistrator(void* library)
{
    return reinterpret_cast<RegistratorFunction>(
        reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), "Registrator")));
}
#else
constexpr char PLUGIN_FILE[] = "libkestrix_dshow.so";

void* OpenLibrary(const std::string& path)
{
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

std::string LastLoadError()
{
    return dlerror();
}

RegistratorFunction FindRegistrator(void* library)
{
    return reinterpret_cast<RegistratorFunction>(dlsym(library, "Registrator"));
}
#endif

// The file the loader really took, which a bare name or a symbolic link does not tell.
std::string LoadedFile(void* library, void* symbol, const std::string& requested)
{
#ifdef _WIN32
    (void)symbol;
    wchar_t name[32768];
    const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(library), name, sizeof(name) / sizeof(name[0]));
    return length > 0 ? QString::fromWCharArray(name, static_cast<int>(length)).toStdString() : requested;
#else
    (void)library;
    Dl_info info{};
    return dladdr(symbol, &info) != 0 && info.dli_fname ? info.dli_fname : requested;
#endif
}

} // namespace

PluginHost::PluginHost(const std::string& pluginPath)
{
    library = OpenLibrary(pluginPath);
    if (library == nullptr)
        throw RunError("cannot load the plug-in " + pluginPath + ": " + LastLoadError());
    auto registrator = FindRegistrator(library);
    if (registrator == nullptr)
        throw RunError(pluginPath + " is not a capture back-end: it exports no Registrator");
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

std::string PluginHost::DefaultPluginPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(PLUGIN_FILE).toStdString();
}

const boost::intrusive_ptr<IDeviceMonitor>& PluginHost::Monitor()
{
    if (!monitor)
        monitor = registry.GetDeviceMonitorFactory(Quenda::Proc::ImplNames::DIRECTSHOW)(listener);
    return monitor;
}

boost::intrusive_ptr<ICaptureSession> PluginHost::CreateSession(const CaptureUnits& units)
{
    const CaptureSessionInitializer initializer{units, processors, clock};
    return registry.GetCaptureSessionFactory(Quenda::Proc::ImplNames::DIRECTSHOW)(initializer);
}

} // namespace Capture
} // namespace Kestrix
