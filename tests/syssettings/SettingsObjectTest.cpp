#include "MachineFixture.h"
#include "CaptureDevices/CaptureDevice.h"
#include "CaptureSession/SystemSettings/BaseSystemSettings.h"
#include "CaptureSession/SystemSettings/SystemSettingsProvider.h"
#include "Core/CoInitializer.h"
#include "Core/RefCountImpl.h"
#include "Emulation/Counters.h"
#include "Emulation/DeviceBuilders.h"
#include "Emulation/Machine.h"
#include "SafeTypes/DShowMoniker.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

using namespace Quenda;
using namespace Quenda::Kestrix;
using namespace Quenda::Kestrix::DShow;

namespace {

// The smallest complete settings object: what a copy or move of the base would take along.
class Probe final : public BaseSystemSettings {
public:
    Probe() : BaseSystemSettings(4, "Probe filter", "@probe") {}
    ~Probe() override = default;
    QUENDA_IMPLEMENT_REFCOUNT(refCount)
    SettingsType::Value GetSettingsType() override { return SettingsType::SETTINGS_TYPE_FILTER; }

private:
    RefCountImpl refCount;
};

// The object owns the driver's page array and points into itself: a copy would free the array
// twice and show the original's object.
TEST(SettingsObject, CanBeNeitherCopiedNorMoved)
{
    EXPECT_FALSE(std::is_copy_constructible<Probe>::value);
    EXPECT_FALSE(std::is_copy_assignable<Probe>::value);
    EXPECT_FALSE(std::is_move_constructible<Probe>::value);
    EXPECT_FALSE(std::is_move_assignable<Probe>::value);
}

// GetPages answers that leave no valid object: nothing the driver did not hand out is freed,
// and what it did hand out is freed once.
TEST(SettingsObject, PagesAreKeptOnlyFromASuccessfulAnswerWithPages)
{
    struct Case {
        const char* name;
        Emulation::PropertyPages pages;
    };
    Emulation::PropertyPages stale{true, 0};
    stale.failureLeavesStalePointer = true;
    Emulation::PropertyPages empty{false, 0};
    empty.emptyArrayHandedOut = true;
    const Case cases[] = {{"failure leaving a stale pointer", stale}, {"success with an empty array", empty}};
    Core::CoInitializer com;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Emulation::Machine::Instance().Reset();
        auto camera = Emulation::MakeCamera("Cam", "@device:pnp:cam");
        camera.filterPages = c.pages;
        Emulation::Machine::Instance().AddDevice(camera);
        {
            const std::vector<Moniker> monikers = TestSupport::AllMonikers();
            ASSERT_EQ(monikers.size(), 1u);
            const SystemSettingsProvider provider(nullptr, CaptureDevice::Create(monikers[0]));
            EXPECT_TRUE(provider.GetSettings().empty());
        }
        const Emulation::Counters counters = Emulation::GetCounters();
        EXPECT_EQ(counters.invalidFrees, 0);
        EXPECT_EQ(counters.unfreedTaskAllocations, 0);
        EXPECT_EQ(counters.liveObjects, 0);
    }
    Emulation::Machine::Instance().Reset();
}

} // namespace
