/*
 * Loads the plugin's shared library with dlopen, passes a BackendRegistry to its exported
 * Registrator function, and checks what that call registers and what the registered factories
 * build. The fixture opens the library before each test and closes it afterwards, so objects the
 * library created have to be released inside the test body. The two tests that create objects fill
 * the shared emulated machine first, then go from registry to factory to monitor, devices,
 * settings and finally sessions. They reset the machine at both ends, because it outlives a single
 * test.
 */
#include "Host/BackendRegistry.h"

#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/ICaptureDevice.h"
#include "CaptureInterfaces/ICaptureSession.h"
#include "CaptureInterfaces/ICaptureSettings.h"
#include "CaptureUtils/SteadyCaptureClock.h"
#include "CaptureInterfaces/IDeviceMonitor.h"
#include "Core/CoInitializer.h"
#include "Emulation/DeviceBuilders.h"
#include "Emulation/Machine.h"
#include "Format/ImplNames.h"
#include "Host/DeviceListener.h"
#include "Processing/ProcessorFactory.h"

#include <QtCore/QCoreApplication>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace Quenda::Kestrix;

namespace {

// Loads the shipped library from its file, as a host does.
class PluginLibrary : public testing::Test {
protected:
    // A failed ASSERT here makes googletest skip the test body but still run TearDown, so the
    // tests may use registrator without checking it, while TearDown has to cope with a null
    // handle.
    void SetUp() override
    {
        // RTLD_NOW resolves undefined functions during the load, so a missing one fails here with
        // a dlerror text instead of at its first call. RTLD_LOCAL keeps the library's symbols from
        // serving libraries loaded later.
        handle = dlopen(KESTRIX_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        // The symbol is looked up by its plain name, and the cast is unchecked:
        // RegistratorFunction must match the exported function's real signature.
        registrator = reinterpret_cast<RegistratorFunction>(dlsym(handle, "Registrator"));
        ASSERT_NE(registrator, nullptr) << dlerror();
    }
    void TearDown() override
    {
        // The test body's locals are already destroyed by now. That order matters, because
        // destructors and virtual functions of the library's objects live in the code that dlclose
        // may unmap.
        if (handle != nullptr)
            dlclose(handle);
    }
    void* handle = nullptr;
    RegistratorFunction registrator = nullptr;
};

// The order within a pair is part of the check: the monitor comes first, then the session factory,
// both under the same implementation name.
TEST_F(PluginLibrary, RegistersMonitorThenSessionFactoryEveryCall)
{
    BackendRegistry registry;
    registrator(&registry);
    auto registrations = registry.GetRegistrations();
    // Fatal on purpose, since the indexing below would read past the end of a shorter list.
    ASSERT_EQ(registrations.size(), 2u);
    EXPECT_EQ(registrations[0].implName, Quenda::Proc::ImplNames::DIRECTSHOW);
    EXPECT_EQ(registrations[0].kind, BackendRegistry::Kind::DeviceMonitor);
    EXPECT_EQ(registrations[1].implName, Quenda::Proc::ImplNames::DIRECTSHOW);
    EXPECT_EQ(registrations[1].kind, BackendRegistry::Kind::CaptureSession);

    // A second call appends instead of replacing or being ignored: two entries become four, and
    // indexes 2 and 3 repeat the kinds of 0 and 1.
    registrator(&registry);
    registrations = registry.GetRegistrations();
    ASSERT_EQ(registrations.size(), 4u);
    EXPECT_EQ(registrations[2].kind, BackendRegistry::Kind::DeviceMonitor);
    EXPECT_EQ(registrations[3].kind, BackendRegistry::Kind::CaptureSession);
}

TEST_F(PluginLibrary, CopiedFactoriesAreTheRegisteredFunctions)
{
    BackendRegistry registry;
    registrator(&registry);
    const DeviceMonitorFactory monitor = registry.GetDeviceMonitorFactory(Quenda::Proc::ImplNames::DIRECTSHOW);
    const CaptureSessionFactory session = registry.GetCaptureSessionFactory(Quenda::Proc::ImplNames::DIRECTSHOW);
    ASSERT_TRUE(monitor);
    ASSERT_TRUE(session);
    // Plain function pointers inside: a copy targets the same function.
    const DeviceMonitorFactory monitorCopy = monitor;
    // target() returns null unless the stored callable has exactly the type asked for, so a
    // non-null result proves a plain function pointer with this signature. The next check
    // dereferences both targets and compares the function addresses.
    ASSERT_NE(monitor.target<boost::intrusive_ptr<IDeviceMonitor> (*)(const boost::intrusive_ptr<IDeviceListener>&)>(), nullptr);
    EXPECT_EQ(*monitorCopy.target<boost::intrusive_ptr<IDeviceMonitor> (*)(const boost::intrusive_ptr<IDeviceListener>&)>(),
        *monitor.target<boost::intrusive_ptr<IDeviceMonitor> (*)(const boost::intrusive_ptr<IDeviceListener>&)>());
    // An unknown name yields an empty factory, which tests false, and not an exception.
    EXPECT_FALSE(registry.GetDeviceMonitorFactory("no such back-end"));
}

TEST_F(PluginLibrary, MonitorFactoryGivesAWorkingMonitorEveryCall)
{
    // QCoreApplication keeps referring to argc and argv, so both are locals declared before it and
    // outlive it.
    int argc = 1;
    char name[] = "core_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    Quenda::Core::CoInitializer com;
    // The machine is one shared instance. Clearing it first keeps devices left by an earlier test
    // out of the counts below.
    Emulation::Machine::Instance().Reset();
    Emulation::Machine::Instance().AddDevice(Emulation::MakeCamera("Cam", "@cam"));
    Emulation::Machine::Instance().AddDevice(Emulation::MakeMicrophone("Mic", "@mic"));

    BackendRegistry registry;
    registrator(&registry);
    const DeviceMonitorFactory factory = registry.GetDeviceMonitorFactory(Quenda::Proc::ImplNames::DIRECTSHOW);
    ASSERT_TRUE(factory);
    const auto listener = DeviceListener::Create();
    {
        // This scope ends the monitors and devices before the machine is reset and before TearDown
        // closes the library.
        const auto monitor = factory(listener);
        ASSERT_TRUE(monitor);
        // A count of 1 means the returned pointer is the only owner; a reference kept elsewhere
        // would show up as 2.
        EXPECT_EQ(monitor->GetRefCount(), 1);
        EXPECT_EQ(monitor->GetImplName(), Quenda::Proc::ImplNames::DIRECTSHOW);
        // The mask 6 is video (4) plus audio (2), so both devices match, the camera ahead of the
        // microphone.
        const auto devices = monitor->GetDevices(6);
        ASSERT_EQ(devices.size(), 2u);
        EXPECT_EQ(devices[0]->GetName(), "Cam");
        EXPECT_EQ(devices[1]->GetName(), "Mic");
        // A cross-cast from the monitor interface to QObject, which works only if the concrete
        // object derives from both. The class name then shows which implementation the factory
        // chose.
        const auto* object = dynamic_cast<QObject*>(monitor.get());
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->metaObject()->className(), "Quenda::Kestrix::DShow::DeviceMonitorDShow");

        const auto second = factory(listener);
        ASSERT_TRUE(second);
        EXPECT_NE(second.get(), monitor.get());
        // Monitors don't share device objects: the same camera is a different object in the second
        // one.
        EXPECT_NE(second->GetDevices(6)[0].get(), devices[0].get());
    }
    Emulation::Machine::Instance().Reset();
}

TEST_F(PluginLibrary, SessionFactoryGivesDistinctSessionsAndRefusesForeignSettings)
{
    int argc = 1;
    char name[] = "core_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    Quenda::Core::CoInitializer com;
    Emulation::Machine::Instance().Reset();
    Emulation::Machine::Instance().AddDevice(Emulation::MakeCamera("Front", "@front"));
    Emulation::Machine::Instance().AddDevice(Emulation::MakeCamera("Back", "@back"));

    BackendRegistry registry;
    registrator(&registry);
    const auto listener = DeviceListener::Create();
    {
        // Devices and settings of the library itself, as a host gets them.
        const auto monitor = registry.GetDeviceMonitorFactory(Quenda::Proc::ImplNames::DIRECTSHOW)(listener);
        const auto devices = monitor->GetDevices(CaptureType::CAPTURE_TYPE_VIDEO);
        ASSERT_EQ(devices.size(), 2u);
        const auto front = devices[0]->GetSettings(CaptureType::CAPTURE_TYPE_VIDEO);
        // Adding the default flag puts a default copy in front of the one matching entry, hence
        // two: back[0] is the copy and back[1] the Back camera's own settings.
        const auto back = devices[1]->GetSettings(CaptureType::CAPTURE_TYPE_VIDEO | CaptureType::CAPTURE_TYPE_DEFAULT);
        ASSERT_FALSE(front.empty());
        ASSERT_EQ(back.size(), 2u);
        ASSERT_TRUE(back[0]->IsDefault());
        const CaptureSessionFactory factory = registry.GetCaptureSessionFactory(Quenda::Proc::ImplNames::DIRECTSHOW);
        const auto processors = Quenda::Proc::ProcessorFactory::Create();
        const auto clock = SteadyCaptureClock::Create();

        // Device and settings both come from the Front camera, the plain valid pairing. Both
        // sessions below are built from it, so creating one doesn't block creating another on the
        // same device.
        const CaptureUnits own{{devices[0], front[0]}};
        auto first = factory(CaptureSessionInitializer{own, processors, clock});
        const auto second = factory(CaptureSessionInitializer{own, processors, clock});
        ASSERT_TRUE(first && second);
        EXPECT_NE(first.get(), second.get());
        EXPECT_EQ(first->GetRefCount(), 1);
        // Dropping the first session must leave the second with its single reference, which shows
        // that the two are independently owned.
        first.reset();
        EXPECT_EQ(second->GetRefCount(), 1);
        EXPECT_EQ(second->GetImplName(), Quenda::Proc::ImplNames::DIRECTSHOW);

        // A default copy fits any device of its kind; another device's own settings do not.
        const CaptureUnits defaultCopy{{devices[0], back[0]}};
        EXPECT_TRUE(factory(CaptureSessionInitializer{defaultCopy, processors, clock}));
        // The settings belong to Back while the device is Front, and they aren't a default copy,
        // so the factory has to throw.
        const CaptureUnits foreign{{devices[0], back[1]}};
        try {
            factory(CaptureSessionInitializer{foreign, processors, clock});
            // Reached only when nothing was thrown. ADD_FAILURE records the failure without
            // leaving the test, so the reset at the end still runs.
            ADD_FAILURE() << "a session with another device's settings";
        } catch (const std::logic_error& error) {
            // rfind with start position 0 can match only at the beginning, so this is a prefix
            // test; whatever follows the newline is left open and printed on failure.
            EXPECT_EQ(std::string(error.what()).rfind("Incompatible device and settings\n", 0), 0u) << error.what();
        }
    }
    // A failed ASSERT above returns before this line, which is why the tests also reset the
    // machine when they begin.
    Emulation::Machine::Instance().Reset();
}

} // namespace
