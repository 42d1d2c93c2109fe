#include "CaptureInterfaces/CaptureType.h"
#include "DeviceMonitor/DeviceMonitorDShow.h"
#include "Host/DeviceListener.h"
#include "Interfaces/ICaptureDeviceDShow.h"
#include "MachineFixture.h"
#include "QtApplication.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Quenda::Kestrix;
using namespace Quenda::Kestrix::DShow;
using Quenda::TestSupport::LogCapture;
namespace Emu = Emulation;

using Quenda::TestSupport::RunUntil;

namespace {

typedef boost::intrusive_ptr<ICaptureDevice> DevicePtr;
const std::uint32_t bothKinds = CaptureType::CAPTURE_TYPE_AUDIO | CaptureType::CAPTURE_TYPE_VIDEO;

class Events : public IDeviceMonitorObserver {
public:
    void OnDeviceAdded(const DevicePtr& device) override { seen.push_back("added " + device->GetId()); }
    void OnDeviceLost(const DevicePtr& device) override
    {
        seen.push_back("lost " + device->GetId());
        if (onLost)
            onLost();
    }
    std::vector<std::string> seen;
    std::function<void()> onLost;
};

class MonitorRace : public Quenda::TestSupport::MachineFixture {};

// A session starts on the camera while the check that finds it gone runs: the camera's acquire
// has taken its copy of the observer list (the monitor still in it) and waits for the monitor's
// mutex; the check unregisters from the camera and ends; then the acquire arrives. The release
// that ends the session's start-up no longer reaches the monitor, so that acquire must not hold
// later checks back.
TEST_F(MonitorRace, AcquireArrivingAfterTheCheckDroppedTheDeviceHoldsNothingBack)
{
    Plug(Emu::MakeCamera("Cam", "@cam"));
    Plug(Emu::MakeMicrophone("Mic", "@mic"));
    LogCapture log(30);
    const boost::intrusive_ptr<DeviceListener> listener = DeviceListener::Create();
    const boost::intrusive_ptr<IDeviceMonitor> monitor(new DeviceMonitorDShow(listener));
    Events events;
    monitor->AddObserver(&events);
    const std::vector<DevicePtr> devices = monitor->GetDevices(bothKinds);
    ASSERT_EQ(devices.size(), 2u);
    auto* camera = dynamic_cast<ICaptureDeviceDShow*>(devices[0].get());
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(camera->GetId(), "@cam");

    std::mutex mutex;
    std::condition_variable changed;
    bool listCopied = false;
    std::thread acquirer;
    // Runs inside the check, which holds the monitor's mutex and has not yet unregistered from
    // the camera.
    events.onLost = [&] {
        acquirer = std::thread([&] {
            camera->Notify([&](ICaptureDeviceDShowObserver* observer) {
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    listCopied = true;
                }
                changed.notify_all();
                observer->OnDeviceAcquired(camera);
            });
        });
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return listCopied; });
    };
    const auto checksDone = [&log] {
        const auto texts = log.Texts();
        return std::count(texts.begin(), texts.end(), std::string("Changed device check done"));
    };
    Emu::Machine::Instance().RemoveDevice("@cam");
    const bool checked = RunUntil([&] { return checksDone() == 1; });
    if (acquirer.joinable())
        acquirer.join();
    ASSERT_TRUE(checked);
    ASSERT_TRUE(listCopied);

    // The session's start-up ends; its release finds the monitor gone from the camera.
    camera->Notify([camera](ICaptureDeviceDShowObserver* observer) { observer->OnDeviceReleased(camera); });

    Plug(Emu::MakeMicrophone("Headset", "@headset"));
    EXPECT_TRUE(RunUntil([&] { return checksDone() == 2; })) << "checks stopped for good";
    EXPECT_EQ(events.seen, (std::vector<std::string>{"lost @cam", "added @headset"}));
    ASSERT_EQ(monitor->GetDevices(bothKinds).size(), 2u);
    EXPECT_EQ(monitor->GetDevices(bothKinds)[0]->GetId(), "@headset");
    monitor->RemoveObserver(&events);
}

} // namespace
