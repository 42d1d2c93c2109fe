/*
 * Exercises the emulated machine's device list, its change notifications and its timed profile
 * events. Changes made from code reach subscribers on the thread that makes them, while timed
 * events arrive on a separate thread, so a mutex-guarded log records the thread of each change.
 * Tests read the log directly once the changing thread is done, and wait on it for timed events. A
 * log sees only what happens after it is constructed.
 */
#include "Emulation/DeviceBuilders.h"
#include "MachineFixture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Emulation;

namespace {

// Collects changes with the thread they arrived on.
class ChangeLog {
public:
    // Subscribes in the body, when the mutex, the condition variable and the vector are already
    // constructed, since the callback uses all three. It captures this, so the log must stay at
    // one address while subscribed. The callback dereferences displayName, so a device without one
    // must not change while a log is attached.
    explicit ChangeLog(Machine& machine) : machine(machine)
    {
        id = machine.Subscribe([this](const DeviceChange& change) {
            std::lock_guard<std::mutex> lock(mutex);
            entries.push_back({change.kind, *change.entry.device->displayName, std::this_thread::get_id()});
            arrived.notify_all();
        });
    }
    // Runs before the members are destroyed, so the subscription is ended while the callback's
    // targets still exist.
    ~ChangeLog() { machine.Unsubscribe(id); }

    struct Entry {
        DeviceChange::Kind kind;
        std::string displayName;
        std::thread::id thread;
    };

    // Blocks without a time limit until at least count changes have arrived, then returns a copy
    // taken under the lock. The copy can hold more than count entries, so callers check the size
    // as well.
    std::vector<Entry> WaitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        arrived.wait(lock, [&] { return entries.size() >= count; });
        return entries;
    }
    // Does not wait, so it suits changes made on the calling thread or on one already joined.
    std::vector<Entry> Entries()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return entries;
    }

private:
    Machine& machine;
    Machine::SubscriptionId id = 0;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Entry> entries;
};

class MachineTest : public Quenda::TestSupport::MachineFixture {};

TEST_F(MachineTest, HotPlugFromCodeNotifiesOnTheChangingThread)
{
    ChangeLog changes(Machine());
    std::thread plugger([] {
        const DeviceId id = Machine::Instance().AddDevice(MakeCamera("Cam", "@device:cam"));
        Machine::Instance().RemoveDevice(id);
    });
    // Read before join, because a joined std::thread reports the id of no thread.
    const std::thread::id pluggerId = plugger.get_id();
    plugger.join();
    const auto entries = changes.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].kind, DeviceChange::Kind::Added);
    EXPECT_EQ(entries[1].kind, DeviceChange::Kind::Removed);
    EXPECT_EQ(entries[0].thread, pluggerId);
    EXPECT_EQ(entries[1].thread, pluggerId);
    EXPECT_TRUE(Machine().Devices().empty());
}

TEST_F(MachineTest, RemovalByDisplayNameAndLookups)
{
    const DeviceId cam = Machine().AddDevice(MakeCamera("Cam", "@device:cam"));
    Machine().AddDevice(MakeMicrophone("Mic", "@device:mic"));
    EXPECT_EQ(Machine().FindByDisplayName("@device:cam")->id, cam);
    EXPECT_EQ(Machine().FindByFriendlyName("Mic")->device->category, Category::Audio);
    // An unknown display name and, further down, an id that was already removed both give false
    // and leave the list alone; only the microphone remains.
    EXPECT_FALSE(Machine().RemoveDevice("@device:none"));
    EXPECT_TRUE(Machine().RemoveDevice("@device:cam"));
    EXPECT_FALSE(Machine().IsPresent(cam));
    EXPECT_FALSE(Machine().RemoveDevice(cam));
    EXPECT_EQ(Machine().Devices().size(), 1u);
}

TEST_F(MachineTest, UnsubscribedSubscriberIsNotCalled)
{
    int calls = 0;
    const auto id = Machine().Subscribe([&calls](const DeviceChange&) { ++calls; });
    Machine().AddDevice(MakeCamera("Cam", "@device:cam"));
    Machine().Unsubscribe(id);
    Machine().AddDevice(MakeCamera("Cam 2", "@device:cam2"));
    EXPECT_EQ(calls, 1);
}

TEST_F(MachineTest, SubscriberMayChangeTheMachine)
{
    // The nested AddDevice calls this subscriber again for the microphone. The display name test
    // ends the recursion there. Notifying while holding a non-recursive lock would block this
    // inner call.
    const auto id = Machine().Subscribe([](const DeviceChange& change) {
        if (change.kind == DeviceChange::Kind::Added && *change.entry.device->displayName == "@device:cam")
            Machine::Instance().AddDevice(MakeMicrophone("Mic", "@device:mic"));
    });
    Machine().AddDevice(MakeCamera("Cam", "@device:cam"));
    Machine().Unsubscribe(id);
    EXPECT_TRUE(Machine().FindByDisplayName("@device:mic"));
}

TEST_F(MachineTest, LoadingAProfileReplacesDevicesWithNotifications)
{
    // Added before the log subscribes, so its own arrival is not among the two expected entries.
    Machine().AddDevice(MakeCamera("Old", "@device:old"));
    ChangeLog changes(Machine());
    Machine().LoadProfileText(R"({"devices": [{"category": "video", "friendlyName": "New", "displayName": "@device:new"}]})", "p.json");
    const auto entries = changes.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].kind, DeviceChange::Kind::Removed);
    EXPECT_EQ(entries[0].displayName, "@device:old");
    EXPECT_EQ(entries[1].kind, DeviceChange::Kind::Added);
    EXPECT_EQ(entries[1].displayName, "@device:new");
}

TEST_F(MachineTest, ScheduledEventsRunInOrderOnTheSchedulerThread)
{
    ChangeLog changes(Machine());
    // The events are listed against their time order: the removal at 0.02 comes first in the text,
    // the addition at 0 second. The expected order follows the times.
    Machine().LoadProfileText(R"({
      "devices": [{"category": "video", "displayName": "@device:cam"}],
      "events": [{"at": 0.02, "remove": "@device:cam"},
                 {"at": 0, "add": {"category": "audio", "displayName": "@device:mic"}}]
    })", "events.json");
    // Three changes: one from loading and two from the events, which arrive later on another
    // thread and so have to be waited for.
    const auto entries = changes.WaitFor(3);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].displayName, "@device:cam"); // loaded
    EXPECT_EQ(entries[1].kind, DeviceChange::Kind::Added);
    EXPECT_EQ(entries[1].displayName, "@device:mic");
    EXPECT_EQ(entries[2].kind, DeviceChange::Kind::Removed);
    EXPECT_EQ(entries[2].displayName, "@device:cam");
    EXPECT_NE(entries[1].thread, std::this_thread::get_id());
    EXPECT_EQ(entries[1].thread, entries[2].thread);
}

TEST_F(MachineTest, ResetCancelsPendingEvents)
{
    // The event lies far enough ahead to be still pending when it is counted and then cancelled.
    Machine().LoadProfileText(R"({"events": [{"at": 3600, "add": {"category": "audio", "displayName": "@device:mic"}}]})", "later.json");
    EXPECT_EQ(Machine().PendingEvents(), 1u);
    Machine().Reset();
    EXPECT_EQ(Machine().PendingEvents(), 0u);
    EXPECT_TRUE(Machine().Devices().empty());
}

} // namespace
