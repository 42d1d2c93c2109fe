/*
 * Drives a DeviceListener with changes to the emulated machine, or with direct signals, and checks
 * which observers it calls, on which thread and in what order. Each observer writes its name to a
 * shared journal, and the tests compare that journal with the expected sequence. The machine is a
 * single shared instance, so the fixture resets it before and after each test. Observers are
 * registered as raw pointers to locals, so a test removes them, or lets the listener go, before
 * they leave scope.
 */
#include "Emulation/DeviceBuilders.h"
#include "EventJournal.h"
#include "Emulation/Machine.h"
#include "Host/DeviceListener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Quenda::Kestrix;

namespace {

class Observer : public IDeviceListenerObserver {
public:
    Observer(std::string name, Quenda::TestSupport::EventJournal& journal) : name(std::move(name)), journal(journal) {}
    void OnDeviceChanged() override
    {
        threads.push_back(std::this_thread::get_id());
        // The name goes into the journal before the action runs, so a test can wait for it and
        // know that the callback has been entered while its action is still blocked.
        journal.Add(name);
        if (action)
            action();
    }
    std::string name;
    Quenda::TestSupport::EventJournal& journal;
    std::vector<std::thread::id> threads;
    std::function<void()> action;
};

class Listener : public testing::Test {
protected:
    void SetUp() override { Emulation::Machine::Instance().Reset(); }
    void TearDown() override { Emulation::Machine::Instance().Reset(); }
    Quenda::TestSupport::EventJournal journal;
};

TEST_F(Listener, EveryPlugAndUnplugSignalsOnTheChangingThread)
{
    auto listener = DeviceListener::Create();
    Observer a("a", journal);
    Observer b("b", journal);
    listener->AddObserver(&a);
    listener->AddObserver(&b);
    // The second registration of a and the null one must leave no trace: one plug and one unplug
    // give a, b, a, b, with no third call per change.
    listener->AddObserver(&a);
    listener->AddObserver(nullptr);

    std::thread::id changer;
    std::thread([&] {
        changer = std::this_thread::get_id();
        const auto id = Emulation::Machine::Instance().AddDevice(Emulation::MakeCamera("Cam", "@cam"));
        Emulation::Machine::Instance().RemoveDevice(id);
    }).join();
    EXPECT_EQ(journal.Events(), (std::vector<std::string>{"a", "b", "a", "b"}));
    EXPECT_EQ(a.threads, (std::vector<std::thread::id>{changer, changer}));

    listener->RemoveObserver(&a);
    listener->RemoveObserver(nullptr);
    Emulation::Machine::Instance().AddDevice(Emulation::MakeMicrophone("Mic", "@mic"));
    EXPECT_EQ(journal.Events(), (std::vector<std::string>{"a", "b", "a", "b", "b"}));
    listener->RemoveObserver(&b);
}

TEST_F(Listener, ObserverRemovedInsideAPassIsNotCalledLater)
{
    auto listener = DeviceListener::Create();
    Observer a("a", journal);
    Observer b("b", journal);
    // a is registered first, so b is still due in the same pass when this removes it.
    a.action = [&] { listener->RemoveObserver(&b); };
    listener->AddObserver(&a);
    listener->AddObserver(&b);
    listener->SignalDeviceChanged();
    EXPECT_EQ(journal.Events(), std::vector<std::string>{"a"});
    listener->RemoveObserver(&a);
}

TEST_F(Listener, RemovalWaitsForAPassOnAnotherThread)
{
    auto listener = DeviceListener::Create();
    Observer a("a", journal);
    std::mutex gate;
    // Held from the start, this lock stops the pass inside a's action until the test unlocks it.
    std::unique_lock<std::mutex> closed(gate);
    a.action = [&] {
        std::lock_guard<std::mutex> pass(gate);
        journal.Add("a done");
    };
    listener->AddObserver(&a);

    std::thread pass([&] { listener->SignalDeviceChanged(); });
    ASSERT_TRUE(journal.WaitFor("a", std::chrono::seconds(10)));
    std::thread remover([&] {
        listener->RemoveObserver(&a);
        journal.Add("removed");
    });
    // The removal must not come back while the observer still runs.
    EXPECT_FALSE(journal.WaitFor("removed", std::chrono::milliseconds(100)));
    // Has to come before the joins: the pass waits for this lock and the remover waits for the
    // pass.
    closed.unlock();
    pass.join();
    remover.join();
    EXPECT_EQ(journal.Events(), (std::vector<std::string>{"a", "a done", "removed"}));
}

TEST_F(Listener, GoneListenerLeavesTheMachineAlone)
{
    Observer a("a", journal);
    {
        // The listener is dropped with a still registered, so a later change would show up in the
        // journal if the machine still reached it.
        auto listener = DeviceListener::Create();
        listener->AddObserver(&a);
    }
    Emulation::Machine::Instance().AddDevice(Emulation::MakeCamera("Cam", "@cam"));
    EXPECT_TRUE(journal.Events().empty());
}

} // namespace
