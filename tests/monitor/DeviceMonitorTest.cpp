/*
 * Runs the DirectShow device monitor against an emulated machine and checks its device list, its
 * notifications and its log. A plug or unplug travels from the machine through the listener to the
 * monitor, which only takes note of it; a later timer tick on the main thread does the check,
 * notifies the observers and then updates the list. Tests let ticks happen by running the event
 * loop until a condition holds, or fire the monitor's timer directly when they must show that
 * nothing happens. Finished checks are counted by their log lines, so the exact wording of those
 * lines is part of what the tests depend on.
 */
#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/ICaptureSettings.h"
#include "DeviceMonitor/DeviceMonitorDShow.h"
#include "Format/ImplNames.h"
#include "Host/DeviceListener.h"
#include "Interfaces/ICaptureDeviceDShow.h"
#include "Core/RefCountImpl.h"
#include "MachineFixture.h"
#include "QtApplication.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Quenda::Kestrix;
using namespace Quenda::Kestrix::DShow;
using Quenda::TestSupport::LogCapture;
namespace Emu = Emulation;

using Quenda::TestSupport::RunUntil;

namespace {

typedef boost::intrusive_ptr<ICaptureDevice> DevicePtr;
const std::uint32_t bothKinds = CaptureType::CAPTURE_TYPE_AUDIO | CaptureType::CAPTURE_TYPE_VIDEO;
// Upper bound for the busy wait inside a notification, so that a signal that never arrives fails
// the test instead of hanging it.
const qint64 boundMilliseconds = 10000;

// The monitor needs a Qt event loop on its thread: the suite's main thread.
testing::Environment* const qtApplication =
    testing::AddGlobalTestEnvironment(new Quenda::TestSupport::QtApplication("monitor_tests"));

// Compares whole lines, not parts of them, so expected texts must match the log exactly, including
// the missing space in "Device foundMic".
int Count(const std::vector<std::string>& lines, const std::string& text)
{
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

// Keeps a counted reference to every device it is told about, so a lost device stays alive and can
// be compared by pointer with one handed out earlier. The event is stored before the action runs.
// The action runs inside the monitor's check, which lets a test look at the monitor's state
// halfway through.
class Recorder : public IDeviceMonitorObserver {
public:
    void OnDeviceAdded(const DevicePtr& device) override
    {
        events.emplace_back("added", device);
        if (action)
            action();
    }
    void OnDeviceLost(const DevicePtr& device) override
    {
        events.emplace_back("lost", device);
        if (action)
            action();
    }
    std::vector<std::pair<std::string, DevicePtr>> events;
    std::function<void()> action;
};

class Monitor : public Quenda::TestSupport::MachineFixture {
protected:
    void SetUp() override
    {
        MachineFixture::SetUp();
        listener = DeviceListener::Create();
    }
    void TearDown() override
    {
        // The listener is let go before the base fixture is torn down, the reverse of the order in
        // SetUp.
        listener.reset();
        MachineFixture::TearDown();
    }

    // Takes the interface rather than the fixture's own listener type, so a test can pass in a
    // listener with different behaviour.
    static boost::intrusive_ptr<IDeviceMonitor> MakeMonitor(const boost::intrusive_ptr<IDeviceListener>& listener)
    {
        return boost::intrusive_ptr<IDeviceMonitor>(new DeviceMonitorDShow(listener));
    }

    // Runs ticks until `count` more changed-device checks have finished.
    bool WaitForChecks(LogCapture& log, int count)
    {
        // The target builds on the lines already logged: with one check done and a count of 1 it
        // waits for the second. A check that finished before the call therefore does not satisfy
        // the wait.
        const int target = Count(log.Texts(), "Changed device check done") + count;
        return RunUntil([&] { return Count(log.Texts(), "Changed device check done") >= target; });
    }

    // Runs the monitor's tick `count` times on this thread, as its timer would, each to its end.
    static bool RunTicks(const boost::intrusive_ptr<IDeviceMonitor>& monitor, int count)
    {
        // The monitor interface does not expose its timer, so it is looked up as a QTimer child of
        // the monitor's QObject side. A missing timer returns false, which keeps a test that
        // expects no check from passing without any tick having run.
        auto* object = dynamic_cast<QObject*>(monitor.get());
        QTimer* timer = object != nullptr ? object->findChild<QTimer*>() : nullptr;
        if (timer == nullptr)
            return false;
        // Emitting timeout through a direct connection happens within the call and needs no
        // running event loop, so the number of ticks is exact.
        for (int tick = 0; tick < count; ++tick)
            if (!QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection))
                return false;
        return true;
    }

    // Plays the part of a capture session by sending an acquire or a release to whatever observers
    // the device has. The monitor is reached only while it is registered with that device. A
    // failed assertion here leaves this helper, not the calling test.
    static void Publish(const DevicePtr& device, bool acquire)
    {
        auto* observable = dynamic_cast<ICaptureDeviceDShow*>(device.get());
        ASSERT_NE(observable, nullptr);
        observable->Notify([observable, acquire](ICaptureDeviceDShowObserver* observer) {
            if (acquire)
                observer->OnDeviceAcquired(observable);
            else
                observer->OnDeviceReleased(observable);
        });
    }

    // Tests also signal through this directly, which makes the monitor check a machine that has
    // not changed.
    boost::intrusive_ptr<DeviceListener> listener;
};

TEST_F(Monitor, StartsWithTheMachinesDevicesAndNoNotification)
{
    Plug(Emu::MakeMicrophone("Mic", "@mic"));
    Plug(Emu::MakeCamera("Cam", "@cam"));
    // Capturing starts before the monitor is made because the "added" lines counted below are
    // logged during its construction.
    LogCapture log(30);
    auto monitor = MakeMonitor(listener);
    Recorder recorder;
    monitor->AddObserver(&recorder);

    const auto devices = monitor->GetDevices(bothKinds);
    ASSERT_EQ(devices.size(), 2u);
    // The camera is listed first although the microphone was plugged in first.
    EXPECT_EQ(devices[0]->GetName(), "Cam");
    EXPECT_EQ(devices[1]->GetName(), "Mic");
    EXPECT_EQ(monitor->GetDevices(CaptureType::CAPTURE_TYPE_AUDIO), std::vector<DevicePtr>{devices[1]});
    EXPECT_EQ(monitor->GetImplName(), Quenda::Proc::ImplNames::DIRECTSHOW);
    EXPECT_EQ(Count(log.Texts(), "Cam added"), 1);
    EXPECT_EQ(Count(log.Texts(), "Mic added"), 1);

    // Ticks alone must neither start a check nor report the initial devices to an observer that
    // joined later.
    ASSERT_TRUE(RunTicks(monitor, 2));
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(Count(log.Texts(), "Changed device check starting..."), 0);
    monitor->RemoveObserver(&recorder);
}

TEST_F(Monitor, PluggedDeviceIsAddedOnceAndKnownOnesKeepTheirObjects)
{
    Plug(Emu::MakeCamera("Cam", "@cam"));
    LogCapture log(30);
    auto monitor = MakeMonitor(listener);
    Recorder recorder;
    monitor->AddObserver(&recorder);
    const auto before = monitor->GetDevices(bothKinds);
    ASSERT_EQ(before.size(), 1u);

    // Added devices are not in the list yet while their notification runs.
    std::vector<std::size_t> sizesSeen;
    recorder.action = [&] { sizesSeen.push_back(monitor->GetDevices(bothKinds).size()); };
    Plug(Emu::MakeMicrophone("Mic", "@mic"));
    // The plug has already signalled on this thread, but nothing is looked up until a tick runs in
    // this wait.
    ASSERT_TRUE(WaitForChecks(log, 1));

    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].first, "added");
    EXPECT_EQ(recorder.events[0].second->GetId(), "@mic");
    EXPECT_EQ(sizesSeen, std::vector<std::size_t>{1});
    const auto after = monitor->GetDevices(bothKinds);
    ASSERT_EQ(after.size(), 2u);
    // The new device goes in front of the known one and is the very object the observer received.
    // The camera keeps its old object, so pointers held by a host stay valid across checks.
    EXPECT_EQ(after[0], recorder.events[0].second);
    EXPECT_EQ(after[1], before[0]);
    EXPECT_EQ(Count(log.Texts(), "Device changed signal received"), 1);
    EXPECT_EQ(Count(log.Texts(), "Device foundMic"), 1);
    monitor->RemoveObserver(&recorder);
}

TEST_F(Monitor, UnpluggedDeviceIsLostWithTheObjectHandedOutBefore)
{
    Plug(Emu::MakeCamera("Cam", "@cam"));
    Plug(Emu::MakeMicrophone("Mic", "@mic"));
    LogCapture log(30);
    auto monitor = MakeMonitor(listener);
    Recorder recorder;
    monitor->AddObserver(&recorder);
    const auto before = monitor->GetDevices(bothKinds);
    ASSERT_EQ(before.size(), 2u);

    bool stillListed = false;
    // Sees 2 while the loss is being reported: the device leaves the list only after its observers
    // have been told.
    recorder.action = [&] { stillListed = monitor->GetDevices(bothKinds).size() == 2; };
    Emu::Machine::Instance().RemoveDevice("@cam");
    ASSERT_TRUE(WaitForChecks(log, 1));

    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].first, "lost");
    // Compares pointers, not identities: a host can match the lost device with the one it already
    // holds.
    EXPECT_EQ(recorder.events[0].second, before[0]);
    EXPECT_TRUE(stillListed);
    EXPECT_EQ(monitor->GetDevices(bothKinds), std::vector<DevicePtr>{before[1]});
    EXPECT_EQ(Count(log.Texts(), "Device lostCam"), 1);
    monitor->RemoveObserver(&recorder);
}

TEST_F(Monitor, OneCheckAddsFirstThenLosesAndOrdersNewBeforeSurvivors)
{
    Plug(Emu::MakeCamera("Cam A", "@camA"));
    Plug(Emu::MakeMicrophone("Mic A", "@micA"));
    Plug(Emu::MakeMicrophone("Mic C", "@micC"));
    LogCapture log(30);
    auto monitor = MakeMonitor(listener);
    Recorder recorder;
    monitor->AddObserver(&recorder);
    // The order here is Cam A, Mic A, Mic C, so the survivors of the change below are entries 0
    // and 2.
    const auto before = monitor->GetDevices(bothKinds);
    ASSERT_EQ(before.size(), 3u);

    // No tick can run between these: the event loop is not running.
    Emu::Machine::Instance().RemoveDevice("@micA");
    Plug(Emu::MakeMicrophone("Mic B", "@micB"));
    Plug(Emu::MakeCamera("Cam B", "@camB"));
    ASSERT_TRUE(WaitForChecks(log, 1));

    std::vector<std::pair<std::string, std::string>> events;
    for (const auto& event : recorder.events)
        events.emplace_back(event.first, event.second->GetId());
    // Additions follow the order in which devices are found, cameras before microphones, and not
    // the order of plugging: Mic B was plugged before Cam B. The loss comes last although the
    // removal happened first.
    EXPECT_EQ(events, (std::vector<std::pair<std::string, std::string>>{
                          {"added", "@camB"}, {"added", "@micB"}, {"lost", "@micA"}}));
    const auto after = monitor->GetDevices(bothKinds);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0]->GetId(), "@camB");
    EXPECT_EQ(after[1]->GetId(), "@micB");
    // The final list is Cam B, Mic B, Cam A, Mic C: new devices in the order found, then survivors
    // in their old order.
    EXPECT_EQ(after[2], before[0]);
    EXPECT_EQ(after[3], before[2]);
    EXPECT_EQ(Count(log.Texts(), "Changed device check starting..."), 1);
    monitor->RemoveObserver(&recorder);
}

TEST_F(Monitor, ProfileEventsOnTheMachinesThreadReachTheHost)
{
    auto monitor = MakeMonitor(listener);
    Recorder recorder;
    monitor->AddObserver(&recorder);
    // The camera comes with the profile, on this thread; the events run on the machine's own.
    Emu::Machine::Instance().LoadProfileText(R"json({
      "devices": [
        { "category": "video", "friendlyName": "Cam", "displayName": "@cam",
          "pins": [ { "name": "Capture", "id": "0", "mediaTypes": ["video"],
            "streamConfig": { "capabilities": [ { "width": 640, "height": 480,
              "minFrameInterval": 333333, "maxFrameInterval": 333333 } ] } } ] }
      ],
      "events": [
        { "at": 0, "add": { "category": "audio", "friendlyName": "Headset", "displayName": "@headset",
          "pins": [ { "name": "Capture", "id": "0", "mediaTypes": ["audio"],
            "streamConfig": { "record": "audio", "capabilities": [ { "channels": 1, "sampleRate": 16000,
              "bitsPerSample": 16 } ] } } ] } },
        { "at": 0, "remove": "@cam" }
      ]
    })json",
        "hot-plug profile");
    const auto ids = [&monitor] {
        std::vector<std::string> result;
        for (const DevicePtr& device : monitor->GetDevices(bothKinds))
            result.push_back(device->GetId());
        return result;
    };
    // Both conditions are needed: no pending events says only that the machine has changed, while
    // the list catches up at a later check.
    ASSERT_TRUE(RunUntil([&] {
        return Emu::Machine::Instance().PendingEvents() == 0 && ids() == std::vector<std::string>{"@headset"};
    }));

    // Whether a tick fell between the load and the events decides if the camera was seen at all.
    std::vector<std::pair<std::string, std::string>> events;
    for (const auto& event : recorder.events)
        events.emplace_back(event.first, event.second->GetId());
    const std::vector<std::pair<std::string, std::string>> unseen = {{"added", "@headset"}};
    // This order also covers a check that finds camera and headset together and a later one that
    // loses the camera, because cameras are reported before microphones.
    const std::vector<std::pair<std::string, std::string>> seen = {
        {"added", "@cam"}, {"added", "@headset"}, {"lost", "@cam"}};
    EXPECT_TRUE(events == unseen || events == seen) << ::testing::PrintToString(events);
    monitor->RemoveObserver(&recorder);
}

TEST_F(Monitor, SignalsBetweenTicksMakeOneCheck)
{
    Plug(Emu::MakeCamera("Cam", "@cam"));
    LogCapture log(30);
    auto monitor = MakeMonitor(listener);
    // Nothing changes on the machine here; a bare signal is enough to cause a check.
    listener->SignalDeviceChanged();
    listener->SignalDeviceChanged();
    ASSERT_TRUE(WaitForChecks(log, 1));
    // The extra ticks would expose a second check still queued for the second signal.
    ASSERT_TRUE(RunTicks(monitor, 2));
    const auto lines = log.Texts();
    EXPECT_EQ(Count(lines, "Device changed signal received"), 2);
    EXPECT_EQ(Count(lines, "Changed device check starting..."), 1);
    EXPECT_EQ(Count(lines, "Changed device check done"), 1);
}

TEST_F(Monitor, CheckWaitsWhileASessionStartsOnADevice)
{
    Plug(Emu::MakeCamera("Cam", "@cam"));
    Plug(Emu::MakeMicrophone("Mic", "@mic"));
    LogCapture log(30);
    auto monitor = MakeMonitor(listener);
    const auto devices = monitor->GetDevices(bothKinds);
    ASSERT_EQ(devices.size(), 2u);

    // A session that starts on a device must not have the device list checked underneath it, so
    // each acquired device blocks checks until it is released.
    Publish(devices[0], true);
    Publish(devices[0], true);
    Publish(devices[1], true);
    Plug(Emu::MakeMicrophone("Mic 2", "@mic2"));
    // The plug has been signalled by now, so these ticks would start a check if nothing held it
    // back.
    ASSERT_TRUE(RunTicks(monitor, 2));
    EXPECT_EQ(Count(log.Texts(), "Changed device check starting..."), 0);

    // One release clears a device acquired twice; the other device still holds the check back.
    Publish(devices[0], false);
    ASSERT_TRUE(RunTicks(monitor, 2));
    EXPECT_EQ(Count(log.Texts(), "Changed device check starting..."), 0);

    Publish(devices[1], false);
    // The change was postponed, not dropped: no new signal is sent, yet the check runs and finds
    // Mic 2 as the third device.
    ASSERT_TRUE(WaitForChecks(log, 1));
    EXPECT_EQ(monitor->GetDevices(bothKinds).size(), 3u);
}

// A device the monitor found after it started is watched like the first ones: a session starting
// on it holds the checks back until it is released.
TEST_F(Monitor, SessionOnADeviceFoundLaterHoldsChecksBack)
{
    Plug(Emu::MakeCamera("Cam", "@cam"));
    LogCapture log(30);
    auto monitor = MakeMonitor(listener);
    Plug(Emu::MakeMicrophone("Mic", "@mic"));
    ASSERT_TRUE(WaitForChecks(log, 1));
    DevicePtr microphone;
    // Looked up by identity because newly found devices are placed ahead of known ones, so the
    // position is not the order of plugging.
    for (const DevicePtr& device : monitor->GetDevices(bothKinds))
        if (device->GetId() == "@mic")
            microphone = device;
    ASSERT_TRUE(microphone);

    Publish(microphone, true);
    Plug(Emu::MakeMicrophone("Mic 2", "@mic2"));
    ASSERT_TRUE(RunTicks(monitor, 3));
    // The one start line belongs to the check that found the microphone; the signal for Mic 2 has
    // added none.
    EXPECT_EQ(Count(log.Texts(), "Changed device check starting..."), 1);
    EXPECT_EQ(monitor->GetDevices(bothKinds).size(), 2u);

    Publish(microphone, false);
    ASSERT_TRUE(WaitForChecks(log, 1));
    EXPECT_EQ(monitor->GetDevices(bothKinds).size(), 3u);
}

// A listener that signals a change the moment the monitor registers with it, as the host's
// listener may while the monitor is being made.
class RacingListener : public IDeviceListener {
public:
    QUENDA_IMPLEMENT_REFCOUNT(refCount)
    void AddObserver(IDeviceListenerObserver* observer) override
    {
        registered = observer;
        // Calls back before AddObserver returns, so the monitor gets the signal while it is still
        // registering.
        observer->OnDeviceChanged();
    }
    void RemoveObserver(IDeviceListenerObserver* observer) override
    {
        if (observer == registered)
            registered = nullptr;
    }
    // A plain pointer that owns nothing. It is cleared on removal, which lets the test see whether
    // the monitor has unregistered.
    IDeviceListenerObserver* registered = nullptr;

private:
    Quenda::RefCountImpl refCount;
};

// What that signal describes is already in the list the monitor starts with: no check follows.
TEST_F(Monitor, SignalWhileTheMonitorIsMadeLeadsToNoCheck)
{
    Plug(Emu::MakeCamera("Cam", "@cam"));
    LogCapture log(30);
    // The test keeps its own reference so that the listener outlives the monitor and can be
    // inspected afterwards.
    const boost::intrusive_ptr<RacingListener> racing(new RacingListener);
    {
        auto monitor = MakeMonitor(racing);
        ASSERT_NE(racing->registered, nullptr);
        ASSERT_TRUE(RunTicks(monitor, 3));
        // The signal did arrive, so the missing check is the monitor's decision and not a lost
        // call.
        EXPECT_EQ(Count(log.Texts(), "Device changed signal received"), 1);
        EXPECT_EQ(Count(log.Texts(), "Changed device check starting..."), 0);
        EXPECT_EQ(monitor->GetDevices(bothKinds).size(), 1u);
    }
    // The monitor was released at the end of the block and must have taken itself off the
    // listener.
    EXPECT_EQ(racing->registered, nullptr);
}

TEST_F(Monitor, SignalDuringACheckWaitsAndLeadsToALaterCheck)
{
    Plug(Emu::MakeCamera("Cam", "@cam"));
    LogCapture log(30);
    auto monitor = MakeMonitor(listener);
    Recorder recorder;
    monitor->AddObserver(&recorder);

    std::atomic<bool> signalReturned{false};
    // Starts as true so that the expectation below fails if the action never runs.
    bool returnedDuringCheck = true;
    bool started = false;
    std::thread signaller;
    recorder.action = [&] {
        // Only the first notification may start the thread: assigning to a std::thread that is
        // still joinable ends the program.
        if (started)
            return;
        started = true;
        signaller = std::thread([&] {
            listener->SignalDeviceChanged();
            signalReturned = true;
        });
        // The signal is logged before the monitor's mutex is taken; past that it must wait.
        QElapsedTimer elapsed;
        elapsed.start();
        while (!log.Contains("Device changed signal received") && elapsed.elapsed() < boundMilliseconds)
            std::this_thread::yield();
        // Read while the check is still in progress. True here would mean that the signal got
        // through without waiting for the check to end.
        returnedDuringCheck = signalReturned;
    };
    Plug(Emu::MakeMicrophone("Mic", "@mic"));
    // Plugging the microphone has already logged "Device changed signal received". Without this
    // clear, the busy wait in the action would find that line and stop before the second signal
    // was sent.
    log.Clear();
    // The first check is for the plugged microphone, the second for the signal sent during it.
    const bool checkedAgain = WaitForChecks(log, 2);
    // Joined before the assertion, since an early return would destroy a joinable thread and end
    // the program.
    if (signaller.joinable())
        signaller.join();
    ASSERT_TRUE(checkedAgain);

    EXPECT_FALSE(returnedDuringCheck);
    EXPECT_TRUE(signalReturned);
    // The second check finds the machine unchanged, so the microphone's addition remains the only
    // event.
    EXPECT_EQ(recorder.events.size(), 1u);
    monitor->RemoveObserver(&recorder);
}

TEST_F(Monitor, UnreadableIdentitiesAreNewUnlessOneIsKnown)
{
    Emu::Device anonymous = Emu::MakeCamera("Anonymous", "");
    // With no display name to read, the cameras plugged from this description cannot be told apart
    // by identity.
    anonymous.displayName.reset();
    for (const bool oneKnown : {false, true}) {
        SCOPED_TRACE(oneKnown ? "a known device has the empty identity" : "no known device has it");
        Plug(Emu::MakeCamera("Cam", "@cam"));
        if (oneKnown)
            Plug(anonymous);
        LogCapture log(30);
        auto monitor = MakeMonitor(listener);
        Recorder recorder;
        monitor->AddObserver(&recorder);
        Plug(anonymous);
        Plug(anonymous);
        ASSERT_TRUE(WaitForChecks(log, 1));
        // Found devices are compared with the known list and not with each other. In the first
        // round neither newcomer matches a known device, so both are added: the camera plus two
        // makes 3. In the second round both match the one already known, so no event follows and
        // the list stays at 2.
        EXPECT_EQ(recorder.events.size(), oneKnown ? 0u : 2u);
        for (const auto& event : recorder.events) {
            EXPECT_EQ(event.first, "added");
            EXPECT_EQ(event.second->GetId(), "");
        }
        EXPECT_EQ(monitor->GetDevices(bothKinds).size(), oneKnown ? 2u : 3u);
        monitor->RemoveObserver(&recorder);
        // The monitor goes before the machine is emptied, so the reset is not seen as a change by
        // a monitor from the finished round. The listener stays and serves the second round too.
        monitor.reset();
        Emu::Machine::Instance().Reset();
    }
}

TEST_F(Monitor, DeviceWithoutSettingsOfItsCategoryIsDroppedEveryTime)
{
    // Found among cameras, but only an audio pin.
    Plug(Emu::MakeDevice(Emu::Category::Video, "Grabber", "@grabber",
        {Emu::CapturePin(Emu::RecordKind::Audio, {Emu::AudioCapability(2, 48000, 16)})}));
    LogCapture log(30);
    auto monitor = MakeMonitor(listener);
    Recorder recorder;
    monitor->AddObserver(&recorder);
    // All mask bits are set, so an empty result means that the device was dropped and not merely
    // filtered out by type.
    EXPECT_TRUE(monitor->GetDevices(~0u).empty());
    // Checks the severity as well as the text, which is why it walks the log's lines instead of
    // using the plain text count.
    const auto warnings = [&log] {
        int count = 0;
        for (const auto& line : log.Lines())
            count += line.severity == google::GLOG_WARNING && line.text == "Grabber no available settings found";
        return count;
    };
    EXPECT_EQ(warnings(), 1);

    // A dropped device is not remembered, so each check finds it anew and warns again: one warning
    // from construction, then 2 and 3. Observers hear nothing of it.
    for (int check = 1; check <= 2; ++check) {
        listener->SignalDeviceChanged();
        ASSERT_TRUE(WaitForChecks(log, 1));
        EXPECT_EQ(Count(log.Texts(), "Device foundGrabber"), check);
        EXPECT_EQ(warnings(), 1 + check);
    }
    EXPECT_TRUE(recorder.events.empty());
    monitor->RemoveObserver(&recorder);
}

TEST_F(Monitor, AudioMaskFindsCamerasWithAnAudioPin)
{
    // Sits in the video category but has one pin of each kind. The audio mask must go by the pins,
    // so this device is returned along with the microphone, while the camera without an audio pin
    // is left out.
    Plug(Emu::MakeDevice(Emu::Category::Video, "Camcorder", "@camcorder",
        {Emu::CapturePin(Emu::RecordKind::Video, {Emu::VideoCapability(640, 480, 333333, 333333)}, "Video", "0"),
            Emu::CapturePin(Emu::RecordKind::Audio, {Emu::AudioCapability(2, 48000, 16)}, "Audio", "1")}));
    Plug(Emu::MakeCamera("Cam", "@cam"));
    Plug(Emu::MakeMicrophone("Mic", "@mic"));
    auto monitor = MakeMonitor(listener);
    std::vector<std::string> ids;
    for (const DevicePtr& device : monitor->GetDevices(CaptureType::CAPTURE_TYPE_AUDIO))
        ids.push_back(device->GetId());
    EXPECT_EQ(ids, (std::vector<std::string>{"@camcorder", "@mic"}));
}

TEST_F(Monitor, IdleTicksDoNoComWork)
{
    Plug(Emu::MakeCamera("Cam", "@cam"));
    LogCapture log(30);
    auto monitor = MakeMonitor(listener);
    // Making the monitor looks up the devices and may create COM objects, so counting starts after
    // it.
    Emu::ResetCallCounters();
    ASSERT_TRUE(RunTicks(monitor, 3));
    EXPECT_EQ(Emu::GetCounters().coCreateInstanceCalls, 0);

    listener->SignalDeviceChanged();
    ASSERT_TRUE(WaitForChecks(log, 1));
    // Shows that the counter does move when a check runs, which gives the zero above its meaning.
    EXPECT_GT(Emu::GetCounters().coCreateInstanceCalls, 0);
}

TEST_F(Monitor, GoneMonitorIsNeverCalledByListenerOrDevices)
{
    Plug(Emu::MakeCamera("Cam", "@cam"));
    Plug(Emu::MakeMicrophone("Mic", "@mic"));
    LogCapture log(30);
    auto monitor = MakeMonitor(listener);
    // These references keep both devices alive after the monitor is gone, so they can still notify
    // whoever is registered with them.
    const auto devices = monitor->GetDevices(bothKinds);
    ASSERT_EQ(devices.size(), 2u);
    // The microphone is lost while the monitor lives, the camera stays in its list.
    Emu::Machine::Instance().RemoveDevice("@mic");
    ASSERT_TRUE(WaitForChecks(log, 1));
    monitor.reset();

    // Removes the line logged for the unplug above, which would otherwise fail the final
    // expectation.
    log.Clear();
    Plug(Emu::MakeMicrophone("Mic 2", "@mic2"));
    listener->SignalDeviceChanged();
    // These calls have no expectation of their own: a monitor still registered with a device would
    // be called here after its destruction.
    Publish(devices[0], true);
    Publish(devices[1], true);
    Publish(devices[0], false);
    EXPECT_FALSE(log.Contains("Device changed signal received"));
}

// A host that holds the monitor as a QObject finds its interface through Qt's own cast, and
// no other; the monitor belongs to its reference count, not to a Qt parent that would delete it.
TEST_F(Monitor, HostFindsTheMonitorInterfaceThroughQt)
{
    auto monitor = MakeMonitor(listener);
    auto* object = dynamic_cast<QObject*>(monitor.get());
    ASSERT_NE(object, nullptr);
    // The interface and the QObject are different bases of one object and may have different
    // addresses, so the cast by interface name is compared with the monitor pointer. The cast by
    // class name further down is compared with the QObject pointer.
    EXPECT_EQ(object->qt_metacast("IDeviceMonitor"), static_cast<void*>(monitor.get()));
    EXPECT_EQ(qobject_cast<IDeviceMonitor*>(object), monitor.get());
    EXPECT_EQ(object->qt_metacast("Quenda::Kestrix::DShow::DeviceMonitorDShow"), static_cast<void*>(object));
    // An interface that the monitor does not implement must give null and not some unrelated
    // pointer.
    EXPECT_EQ(object->qt_metacast("ICaptureDevice"), nullptr);
    EXPECT_TRUE(object->inherits("QObject"));
    EXPECT_EQ(object->parent(), nullptr);
}

} // namespace
