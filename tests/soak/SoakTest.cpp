// Hundreds of sessions started and stopped at scheduled and random points, while several threads
// signal device changes by the thousand and devices come and go, and the device monitor checks
// on its timer. Every session must end with exactly one OnSessionStopped, every Start and Stop
// must return within its limits, and the emulated machine must get every COM object and every
// allocation back.

#include "QtApplication.h"
#include "SoakSupport.h"

#include "CaptureInterfaces/CaptureSessionInitializer.h"
#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/ICaptureSession.h"
#include "CaptureInterfaces/IDeviceMonitor.h"
#include "CaptureInterfaces/IDeviceMonitorObserver.h"
#include "CaptureUtils/SteadyCaptureClock.h"
#include "Emulation/Counters.h"
#include "Emulation/Machine.h"
#include "Host/DeviceListener.h"
#include "MachineFixture.h"
#include "Processing/ProcessorFactory.h"
#include "entry/Registrator.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <QtCore/QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>

using namespace Quenda;
using namespace Quenda::Kestrix;
using namespace Quenda::TestSupport;
using namespace std::chrono_literals;

namespace {

const std::uint32_t kBothKinds = CaptureType::CAPTURE_TYPE_AUDIO | CaptureType::CAPTURE_TYPE_VIDEO;
const std::string kCamera = "@device:pnp:soak-camera";
const std::string kMicrophone = "@device:cm:soak-microphone";
const std::string kEndingCamera = "@device:pnp:soak-ending-camera";
constexpr double kEndAfterSeconds = 0.3;
constexpr std::chrono::seconds kDeliveryEndWait{3};

// Start waits 5 s for start-up, then up to 1 s for a worker it gives up on; Stop joins for 1 s,
// closes and joins for another. The bounds catch a hang, not a slow thread: far past those
// limits, so that a sanitizer build on two loaded cores stays inside them.
constexpr auto kStartBound = 40s;
constexpr auto kStopBound = 30s;
constexpr auto kSessionThreads = 6;
constexpr auto kCyclesPerThread = 35; // 210 sessions
constexpr auto kSignalThreads = 3;
constexpr auto kSignalsPerThread = 1500;

testing::Environment* const qtApplication =
    testing::AddGlobalTestEnvironment(new Quenda::TestSupport::QtApplication("soak_tests"));

class MonitorCounter : public IDeviceMonitorObserver {
public:
    void OnDeviceAdded(const boost::intrusive_ptr<ICaptureDevice>&) override { ++added; }
    void OnDeviceLost(const boost::intrusive_ptr<ICaptureDevice>&) override { ++lost; }
    std::atomic<int> added{0};
    std::atomic<int> lost{0};
};

enum class StopPoint { BeforeStart, DuringStartUp, DuringCapture, AfterDeliveryEnded, Twice, Random };
const char* const kStopPointNames[] = {
    "before start", "during start-up", "during capture", "after delivery ended", "twice", "random"};
constexpr int kStopPoints = 6;

struct Figures {
    std::atomic<int> sessions{0};
    std::atomic<int> perPoint[kStopPoints] = {};
    std::atomic<int> started{0};
    std::atomic<int> errors{0};
    std::atomic<int> stoppedEvents{0};
    std::atomic<int> framesSeen{0};
    std::atomic<long long> changeSignals{0};
    std::atomic<long long> plugs{0};
    std::atomic<int> sessionsRunning{0};

    std::string Describe() const
    {
        std::ostringstream text;
        text << "sessions " << sessions << " (running " << sessionsRunning << "), started " << started
             << ", errors " << errors << ", OnSessionStopped " << stoppedEvents << ", device-change changeSignals "
             << changeSignals << ", hot-plugs " << plugs;
        return text.str();
    }
};

class Soak : public MachineFixture {
protected:
    static void SetUpTestSuite() { avdevice_register_all(); }
};

// One session's whole life on the calling thread (and a helper thread where Start and Stop
// must overlap). Failures are gtest expectations, which are thread-safe.
void Cycle(const CaptureUnits& units, StopPoint point, std::mt19937& random, Figures& figures,
    const boost::intrusive_ptr<Proc::IProcessorFactory>& factory, const std::shared_ptr<ICaptureClock>& clock)
{
    CountingSessionObserver observer;
    boost::intrusive_ptr<ICaptureSession> session = DShow::CreateCaptureSession(CaptureSessionInitializer{units, factory, clock});
    // Registered before any Start, as a host does: a Stop that comes first is still heard.
    session->AddObserver(&observer);
    ++figures.sessionsRunning;

    auto timedStart = [&] {
        const auto before = std::chrono::steady_clock::now();
        session->Start(&observer);
        EXPECT_LE(std::chrono::steady_clock::now() - before, kStartBound) << kStopPointNames[int(point)];
    };
    auto timedStop = [&] {
        const auto before = std::chrono::steady_clock::now();
        session->Stop();
        EXPECT_LE(std::chrono::steady_clock::now() - before, kStopBound) << kStopPointNames[int(point)];
    };
    auto waitForFrames = [&](std::size_t count) {
        if (observer.started == 0)
            return;
        EXPECT_TRUE(observer.videoSink->WaitForData(count, 30s)) << kStopPointNames[int(point)];
    };

    switch (point) {
    case StopPoint::BeforeStart:
        timedStop();
        timedStart();
        EXPECT_EQ(observer.started + observer.errors, 0) << "a stopped session published its start-up";
        break;
    case StopPoint::DuringStartUp:
    case StopPoint::Random: {
        const int maxDelay = point == StopPoint::DuringStartUp ? 150 : 600;
        const auto delay = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, maxDelay)(random));
        std::thread starter(timedStart);
        std::this_thread::sleep_for(delay); // the stop point itself, not a synchronisation
        timedStop();
        starter.join();
        EXPECT_LE(observer.started + observer.errors, 1);
        break;
    }
    case StopPoint::DuringCapture:
        timedStart();
        EXPECT_EQ(observer.started, 1);
        waitForFrames(std::uniform_int_distribution<std::size_t>(1, 8)(random));
        timedStop();
        break;
    case StopPoint::AfterDeliveryEnded:
        timedStart();
        EXPECT_EQ(observer.started, 1);
        // The device delivers kEndAfterSeconds at 30 fps, less what configuring took; how much
        // that is depends on how the device's two threads were scheduled (video running ahead of
        // a starved microphone is all read while configuring), so the wait only paces: a Stop
        // that still comes during delivery is another stop point, and allowed.
        if (observer.started == 1)
            observer.videoSink->WaitForData(static_cast<std::size_t>(kEndAfterSeconds * 30) - 4, kDeliveryEndWait);
        timedStop();
        break;
    case StopPoint::Twice: {
        timedStart();
        EXPECT_EQ(observer.started, 1);
        waitForFrames(1);
        std::thread other(timedStop);
        timedStop();
        other.join();
        break;
    }
    }

    EXPECT_EQ(observer.stopped, 1) << kStopPointNames[int(point)] << ": OnSessionStopped must come exactly once";
    figures.started += observer.started;
    figures.errors += observer.errors;
    figures.stoppedEvents += observer.stopped;
    figures.framesSeen += int(observer.videoSink->Received().size() + observer.audioSink->Received().size());
    ++figures.perPoint[int(point)];
    ++figures.sessions;
    session.reset();
    --figures.sessionsRunning;
}

TEST_F(Soak, SessionsStartAndStopAtEveryPointDuringHotPlugStorms)
{
    Machine().AddDevice(SoakCamera(kCamera));
    Machine().AddDevice(SoakMicrophone(kMicrophone));
    Emulation::Device ending = SoakCamera(kEndingCamera);
    ending.input.endAfterSeconds = kEndAfterSeconds;
    Machine().AddDevice(ending);

    Figures figures;
    Watchdog watchdog(540s, [&figures] { return figures.Describe(); });

    boost::intrusive_ptr<DeviceListener> listener = DeviceListener::Create();
    boost::intrusive_ptr<IDeviceMonitor> monitor = DShow::CreateDeviceMonitor(listener);
    MonitorCounter monitorEvents;
    monitor->AddObserver(&monitorEvents);
    {
        const std::vector<boost::intrusive_ptr<ICaptureDevice>> devices = monitor->GetDevices(kBothKinds);
        const DeviceChoice camera = Choose(devices, kCamera, CaptureType::CAPTURE_TYPE_VIDEO);
        const DeviceChoice microphone = Choose(devices, kMicrophone, CaptureType::CAPTURE_TYPE_AUDIO);
        const DeviceChoice endingCamera = Choose(devices, kEndingCamera, CaptureType::CAPTURE_TYPE_VIDEO);
        ASSERT_TRUE(camera.device && microphone.device && endingCamera.device);
        const CaptureUnits both{{camera.device, camera.settings}, {microphone.device, microphone.settings}};
        const CaptureUnits videoOnly{{camera.device, camera.settings}};
        const CaptureUnits audioOnly{{microphone.device, microphone.settings}};
        const CaptureUnits endingUnits{{endingCamera.device, endingCamera.settings}, {microphone.device, microphone.settings}};

        const boost::intrusive_ptr<Proc::IProcessorFactory> factory = Proc::ProcessorFactory::Create();
        const std::shared_ptr<ICaptureClock> clock = SteadyCaptureClock::Create();
        std::atomic<int> workersLeft{kSessionThreads + kSignalThreads + 1};
        std::atomic<int> sessionThreadsLeft{kSessionThreads};
        std::vector<std::thread> threads;

        for (int t = 0; t < kSessionThreads; ++t) {
            threads.emplace_back([&, t] {
                std::mt19937 random(1000u + unsigned(t));
                for (int i = 0; i < kCyclesPerThread; ++i) {
                    const StopPoint point = StopPoint((t + i) % kStopPoints);
                    const CaptureUnits* units = &both;
                    if (point == StopPoint::AfterDeliveryEnded)
                        units = &endingUnits;
                    else if (point != StopPoint::DuringCapture && point != StopPoint::Twice)
                        units = std::array<const CaptureUnits*, 3>{&both, &videoOnly, &audioOnly}[random() % 3];
                    Cycle(*units, point, random, figures, factory, clock);
                }
                --sessionThreadsLeft;
                --workersLeft;
            });
        }
        for (int t = 0; t < kSignalThreads; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < kSignalsPerThread; ++i) {
                    listener->SignalDeviceChanged();
                    ++figures.changeSignals;
                    if (i % 16 == 0)
                        std::this_thread::yield();
                }
                --workersLeft;
            });
        }
        threads.emplace_back([&] {
            // Devices appearing and vanishing for as long as sessions run; each change also
            // reaches the monitor through the listener's machine subscription.
            std::mt19937 random(7);
            std::vector<Emulation::DeviceId> present;
            for (int i = 0; sessionThreadsLeft > 0; ++i) {
                const std::string name = "@device:pnp:storm-" + std::to_string(i);
                present.push_back(Machine().AddDevice(i % 2 == 0 ? SoakCamera(name) : SoakMicrophone(name)));
                ++figures.plugs;
                if (present.size() > 6) {
                    const std::size_t gone = random() % present.size();
                    Machine().RemoveDevice(present[gone]);
                    present.erase(present.begin() + std::ptrdiff_t(gone));
                    ++figures.plugs;
                }
                // Pacing, not synchronisation: a few hundred changes per second, so that the
                // monitor's checks see devices come and also go.
                std::this_thread::sleep_for(2ms);
            }
            --workersLeft;
        });

        // The host's side of the monitor, on its thread: checks on the timer, lists read between.
        std::size_t listed = 0;
        const bool ended = RunEventsUntil([&] {
            listed += monitor->GetDevices(kBothKinds).size();
            return workersLeft == 0;
        }, 520s);
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_TRUE(ended);
        EXPECT_GT(listed, 0u);

        // After the storm one more signal brings the monitor's list to what the machine has.
        listener->SignalDeviceChanged();
        auto machineIds = [] {
            std::multiset<std::string> ids;
            for (const Emulation::DeviceEntry& entry : Emulation::Machine::Instance().Devices())
                ids.insert(entry.device->displayName.value_or(""));
            return ids;
        };
        auto monitorIds = [&] {
            std::multiset<std::string> ids;
            for (const boost::intrusive_ptr<ICaptureDevice>& device : monitor->GetDevices(kBothKinds))
                ids.insert(device->GetId());
            return ids;
        };
        EXPECT_TRUE(RunEventsUntil([&] { return monitorIds() == machineIds(); }, 60s));
    }
    monitor->RemoveObserver(&monitorEvents);
    monitor.reset();
    listener.reset();
    Machine().Reset();
    watchdog.Cancel();

    const Emulation::Counters counters = Emulation::GetCounters();
    const long long leaks = counters.liveObjects + counters.unfreedTaskAllocations + counters.unfreedStrings;
    std::printf("soak: sessions %d (before start %d, during start-up %d, during capture %d, after delivery ended %d, "
                "stopped twice %d, random %d); started %d, start-up errors %d, OnSessionStopped %d; frames checked %d; "
                "device-change signals %lld, hot-plugs %lld, monitor added %d lost %d; leaks %lld\n",
        figures.sessions.load(), figures.perPoint[0].load(), figures.perPoint[1].load(), figures.perPoint[2].load(),
        figures.perPoint[3].load(), figures.perPoint[4].load(), figures.perPoint[5].load(), figures.started.load(),
        figures.errors.load(), figures.stoppedEvents.load(), figures.framesSeen.load(), figures.changeSignals.load(),
        figures.plugs.load(), monitorEvents.added.load(), monitorEvents.lost.load(), leaks);
    EXPECT_GE(figures.sessions, 200);
    EXPECT_EQ(figures.stoppedEvents, figures.sessions);
    EXPECT_EQ(leaks, 0);
}

} // namespace
