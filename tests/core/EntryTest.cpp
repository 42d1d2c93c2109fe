#include "Host/BackendRegistry.h"

#include "Format/ImplNames.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace Quenda::Kestrix;

namespace {

// Loads the shipped library from its file, as a host does.
class PluginLibrary : public testing::Test {
protected:
    void SetUp() override
    {
        handle = dlopen(KESTRIX_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        registrator = reinterpret_cast<RegistratorFunction>(dlsym(handle, "Registrator"));
        ASSERT_NE(registrator, nullptr) << dlerror();
    }
    void TearDown() override
    {
        if (handle != nullptr)
            dlclose(handle);
    }
    void* handle = nullptr;
    RegistratorFunction registrator = nullptr;
};

TEST_F(PluginLibrary, RegistersMonitorThenSessionFactoryEveryCall)
{
    BackendRegistry registry;
    registrator(&registry);
    auto registrations = registry.GetRegistrations();
    ASSERT_EQ(registrations.size(), 2u);
    EXPECT_EQ(registrations[0].implName, Quenda::Proc::ImplNames::DIRECTSHOW);
    EXPECT_EQ(registrations[0].kind, BackendRegistry::Kind::DeviceMonitor);
    EXPECT_EQ(registrations[1].implName, Quenda::Proc::ImplNames::DIRECTSHOW);
    EXPECT_EQ(registrations[1].kind, BackendRegistry::Kind::CaptureSession);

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
    ASSERT_NE(monitor.target<boost::intrusive_ptr<IDeviceMonitor> (*)(const boost::intrusive_ptr<IDeviceListener>&)>(), nullptr);
    EXPECT_EQ(*monitorCopy.target<boost::intrusive_ptr<IDeviceMonitor> (*)(const boost::intrusive_ptr<IDeviceListener>&)>(),
        *monitor.target<boost::intrusive_ptr<IDeviceMonitor> (*)(const boost::intrusive_ptr<IDeviceListener>&)>());
    EXPECT_FALSE(registry.GetDeviceMonitorFactory("no such back-end"));
}

} // namespace
