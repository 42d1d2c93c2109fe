// The smallest Windows host of the plug-in: loads kestrix_dshow.dll by name, finds Registrator,
// registers both factories with the host stand-in's registry, builds a device monitor on this
// thread (COM initialised; the system's device enumerator answers) and a session on no device,
// stops the session, releases everything and unloads the DLL. Exits 0 when every step behaved as
// a host expects, 1 with the failing step on stderr otherwise.
//   kestrix-smoke.exe [PLUGIN.dll]
#include "Core/IRefCountable.h"

#include "CaptureInterfaces/CaptureSessionInitializer.h"
#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/ICaptureSession.h"
#include "CaptureInterfaces/ICaptureSessionObserver.h"
#include "CaptureInterfaces/IDeviceListener.h"
#include "CaptureInterfaces/ICaptureDevice.h"
#include "CaptureInterfaces/ICaptureSettings.h"
#include "CaptureInterfaces/IDeviceMonitor.h"
#include "CaptureInterfaces/IDeviceSystemSettings.h"
#include "CaptureUtils/SteadyCaptureClock.h"
#include "Core/CoInitializer.h"
#include "Core/RefCountImpl.h"
#include "Format/ImplNames.h"
#include "Host/BackendRegistry.h"
#include "Processing/ProcessorFactory.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Quenda;
using namespace Quenda::Kestrix;

// GetProcAddress yields an untyped address, so nothing checks this signature against the DLL; it
// has to match the exported function exactly.
typedef void (*RegistratorFunction)(IBackendRegistry*);

// Counts what the monitor does with the listener, so the run can tell it registered and left.
class SmokeListener final : public IDeviceListener {
public:
    QUENDA_IMPLEMENT_REFCOUNT(refCount)

    void AddObserver(IDeviceListenerObserver* observer) override
    {
        observers.push_back(observer);
    }
    void RemoveObserver(IDeviceListenerObserver* observer) override
    {
        // Drops every entry equal to the pointer. An unknown observer leaves the list as it was
        // but still raises the count below.
        observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
        ++removed;
    }

    std::vector<IDeviceListenerObserver*> observers;
    // Counts calls of RemoveObserver, not entries erased, so an empty list together with a count
    // of 1 means the monitor left exactly once.
    int removed = 0;

private:
    RefCountImpl refCount;
};

// Only counts the callbacks. Run reads the counters straight after Stop returns, so a notification
// has to arrive before then to be seen.
class SmokeObserver final : public ICaptureSessionObserver {
public:
    void OnSessionStarted(const ICaptureSessionObservable*, const boost::intrusive_ptr<IStreamProvider<IStreamAudio>>&,
        const boost::intrusive_ptr<IStreamProvider<IStreamVideo>>&) override
    {
        ++started;
    }
    void OnSessionError(const ICaptureSessionObservable*, ErrorType) override
    {
        ++errors;
    }
    void OnSessionStopped(const ICaptureSessionObservable*) override
    {
        ++stopped;
    }

    int started = 0;
    int errors = 0;
    int stopped = 0;
};

int failures = 0;

// A failed check is reported and counted but does not end the run, so one run can list several
// failures; Run turns the count into the exit code.
void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "smoke: FAILED: %s\n", what);
        ++failures;
    }
}

void Say(const std::string& line)
{
    std::fprintf(stderr, "smoke: %s\n", line.c_str());
    // Flushed at once, so the last completed step is on record even if the next call ends the
    // process.
    std::fflush(stderr);
}

int Run(const char* pluginPath)
{
    // Declared first so that it is destroyed last, after the inner block has released the monitor
    // and the session.
    const Core::CoInitializer com;
    Check(com.IsInitialized(), "COM initialised on the main thread");

    HMODULE plugin = LoadLibraryA(pluginPath);
    // Without the DLL or its entry point no later step can run, so these two cases return 1
    // directly instead of going through Check.
    if (!plugin) {
        std::fprintf(stderr, "smoke: FAILED: LoadLibrary(%s): error %lu\n", pluginPath, GetLastError());
        return 1;
    }
    // The lookup is by the exact, undecorated export name. The step through void* drops FARPROC's
    // own function type before the real one is put on.
    const auto registrator = reinterpret_cast<RegistratorFunction>(
        reinterpret_cast<void*>(GetProcAddress(plugin, "Registrator")));
    if (!registrator) {
        std::fprintf(stderr, "smoke: FAILED: %s has no Registrator\n", pluginPath);
        return 1;
    }
    Say(std::string(pluginPath) + " loaded, Registrator found");

    {
        // The enclosing braces end the lives of the registry, the registrations, the factories and
        // the listener before FreeLibrary is called.
        BackendRegistry registry;
        registrator(&registry);
        const std::vector<BackendRegistry::Registration> registrations = registry.GetRegistrations();
        Check(registrations.size() == 2, "two registrations");
        // The size is tested again so that && stops before the indexing: with one registration,
        // element 1 is never read.
        Check(registrations.size() == 2 && registrations[0].kind == BackendRegistry::Kind::DeviceMonitor
                && registrations[1].kind == BackendRegistry::Kind::CaptureSession,
            "device-monitor factory, then capture-session factory");
        for (const BackendRegistry::Registration& registration : registrations)
            Check(registration.implName == Proc::ImplNames::DIRECTSHOW, "registered under ImplNames::DIRECTSHOW");
        Say("registered " + std::to_string(registrations.size()) + " factories under \"" + Proc::ImplNames::DIRECTSHOW
            + "\"");

        // Held outside the monitor's block, so the listener outlives the monitor and its list and
        // count can still be read after the release.
        const boost::intrusive_ptr<SmokeListener> listener(new SmokeListener);
        {
            const DeviceMonitorFactory monitorFactory = registry.GetDeviceMonitorFactory(Proc::ImplNames::DIRECTSHOW);
            Check(static_cast<bool>(monitorFactory), "device-monitor factory found");
            boost::intrusive_ptr<IDeviceMonitor> monitor = monitorFactory(listener);
            Check(monitor != nullptr, "device monitor created");
            // Looked at directly after the factory call, so the monitor has to add itself while it
            // is being created, and only once.
            Check(listener->observers.size() == 1, "the monitor listens for device changes");
            const std::uint32_t all = CaptureType::CAPTURE_TYPE_AUDIO | CaptureType::CAPTURE_TYPE_VIDEO;
            const std::size_t devices = monitor->GetDevices(all).size();
            Say("device monitor created; GetDevices: " + std::to_string(devices) + " device(s)");
            // The run expects a machine without capture devices: a single camera or microphone
            // found here fails the check and makes the exit code 1.
            Check(devices == 0, "no capture device on a machine without any");
            Check(monitor->GetImplName() == Proc::ImplNames::DIRECTSHOW, "monitor's implementation name");
            // Reset by hand rather than at the end of the block, because the next check needs the
            // monitor already gone. It passes only if this was the last reference.
            monitor.reset();
            Check(listener->observers.empty() && listener->removed == 1, "the released monitor left the listener");
            Say("device monitor released");
        }
        {
            const CaptureSessionFactory sessionFactory = registry.GetCaptureSessionFactory(Proc::ImplNames::DIRECTSHOW);
            Check(static_cast<bool>(sessionFactory), "capture-session factory found");
            // Left as default-constructed, which is what makes this a session on no device.
            const CaptureUnits units;
            const boost::intrusive_ptr<Proc::IProcessorFactory> processors = Proc::ProcessorFactory::Create();
            boost::intrusive_ptr<ICaptureSession> session =
                sessionFactory(CaptureSessionInitializer{units, processors, SteadyCaptureClock::Create()});
            Check(session != nullptr, "session created");
            Check(session->GetSystemSettings().empty(), "a session on no device has no system settings");
            SmokeObserver observer;
            // The session gets the address of a stack object, so it has to be taken out again
            // before the observer goes out of scope.
            session->AddObserver(&observer);
            // The session was never started, yet one stop notification is expected, with no start
            // and no error beside it.
            session->Stop();
            Check(observer.stopped == 1 && observer.started == 0 && observer.errors == 0,
                "Stop publishes OnSessionStopped once");
            session->RemoveObserver(&observer);
            Say("session created on no device and stopped; OnSessionStopped " + std::to_string(observer.stopped));
            // Released here so that the line below is printed only once the release has returned.
            session.reset();
            Say("session released");
        }
    }
    // Nothing of the plug-in may be left that still points into it.
    Check(FreeLibrary(plugin) != 0, "FreeLibrary");
    // Evaluated after the FreeLibrary check, so a failed unload counts towards the result too.
    Say(failures == 0 ? "passed" : "failed");
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Without an argument the bare file name leaves the search for the DLL to Windows' usual
    // order.
    return Run(argc > 1 ? argv[1] : "kestrix_dshow.dll");
}
