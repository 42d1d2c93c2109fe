/*
 * Pins down how EventHandlerList behaves when observers are added, removed or throw, and when
 * passes nest or run on several threads. Recorders append "name:value" to a shared journal, so one
 * comparison checks both who was called and in which order. A pass works on the observers present
 * when it began, and changes made meanwhile show in the next one. Passes on different threads
 * exclude each other, but adding and removing must not wait for them.
 */
#include "Core/EventHandlerList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Quenda::Core::EventHandlerList;
using Quenda::Core::SyncExecutePolicy;

namespace {

// The protected, non-virtual destructor prevents deletion through this interface, so the list
// can't own its observers. They have to stay alive as long as a pass may call them.
class IThing {
public:
    virtual void OnEvent(int value) = 0;

protected:
    ~IThing() = default;
};

using ThingList = EventHandlerList<IThing, SyncExecutePolicy>;

// An observer that records into a shared journal and runs an optional action inside its call.
class Recorder : public IThing {
public:
    Recorder(std::string name, std::vector<std::string>& journal) : name(std::move(name)), journal(journal) {}
    void OnEvent(int value) override
    {
        // Recorded before the action runs, so entries made by a nested pass come after this one,
        // and a throwing observer still leaves its own entry.
        journal.push_back(name + ":" + std::to_string(value));
        if (action)
            action();
    }
    std::string name;
    std::vector<std::string>& journal;
    std::function<void()> action;
};

void Fire(ThingList& list, int value)
{
    list.Notify([value](IThing* observer) { observer->OnEvent(value); });
}

// The journal is declared before the recorders because they bind a reference to it. googletest
// builds a new fixture for each test, so each starts with an empty list and journal.
class ObserverList : public testing::Test {
protected:
    std::vector<std::string> journal;
    ThingList list;
    Recorder a{"a", journal};
    Recorder b{"b", journal};
    Recorder c{"c", journal};
};

// Adding the same observer twice gives one call, null is ignored both ways, and removing an
// observer that was never added does nothing.
TEST_F(ObserverList, DuplicateAndNullObserversChangeNothing)
{
    list.AddObserver(&a);
    list.AddObserver(&a);
    list.AddObserver(nullptr);
    list.RemoveObserver(nullptr);
    list.RemoveObserver(&b);
    Fire(list, 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:1"}));
}

TEST_F(ObserverList, NotifyWithoutObserversCallsNothing)
{
    Fire(list, 1);
    EXPECT_TRUE(journal.empty());
}

// Order is that of the latest addition: a leaves its first place and returns behind b.
TEST_F(ObserverList, ReAddingPutsAnObserverLast)
{
    list.AddObserver(&a);
    list.AddObserver(&b);
    list.RemoveObserver(&a);
    list.AddObserver(&a);
    Fire(list, 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"b:1", "a:1"}));
}

// During pass 1, a removes itself and c, yet c still gets value 1. An observer therefore can't be
// destroyed right after its removal while a pass is running; only pass 2 reaches b alone.
TEST_F(ObserverList, RemovalDuringAPassTakesEffectFromTheNextPass)
{
    list.AddObserver(&a);
    list.AddObserver(&b);
    list.AddObserver(&c);
    a.action = [&] {
        list.RemoveObserver(&a);
        list.RemoveObserver(&c);
    };
    Fire(list, 1);
    a.action = nullptr;
    Fire(list, 2);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:1", "b:1", "c:1", "b:2"}));
}

// In pass 1 the new observer b isn't called although it is already in the list; pass 2 calls a and
// then b.
TEST_F(ObserverList, ObserverAddedDuringAPassIsCalledFromTheNextPass)
{
    list.AddObserver(&a);
    a.action = [&] { list.AddObserver(&b); };
    Fire(list, 1);
    a.action = nullptr;
    Fire(list, 2);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:1", "a:2", "b:2"}));
}

// The exception reaches the caller of Notify, and c misses value 1. The second pass reaches all
// three, so the throw neither removed anyone nor left the list locked.
TEST_F(ObserverList, AnExceptionEndsThePassAndLeavesTheListAsItWas)
{
    list.AddObserver(&a);
    list.AddObserver(&b);
    list.AddObserver(&c);
    b.action = [] { throw std::runtime_error("observer failed"); };
    EXPECT_THROW(Fire(list, 1), std::runtime_error);
    b.action = nullptr;
    Fire(list, 2);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:1", "b:1", "a:2", "b:2", "c:2"}));
}

// While handling 1, a starts a pass with 2 on the same thread. That pass runs to its end before b
// hears 1, so the exclusion between passes has to allow re-entry by its own thread.
TEST_F(ObserverList, NestedNotifyRunsItsWholePassInsideTheOuterCall)
{
    list.AddObserver(&a);
    list.AddObserver(&b);
    // Lets only the first call nest; without it a would start passes endlessly.
    bool nested = false;
    a.action = [&] {
        if (!nested) {
            nested = true;
            Fire(list, 2);
        }
    };
    Fire(list, 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:1", "a:2", "b:2", "b:1"}));
}

// Two threads notifying at once: all calls of one pass end before the other pass begins.
TEST(ObserverListThreads, PassesNeverInterleave)
{
    ThingList list;
    // The journal has its own lock so that overlapping passes would show up as mixed values and
    // not as a data race on the vector.
    std::mutex journalMutex;
    std::vector<int> journal;

    class Slow : public IThing {
    public:
        Slow(std::mutex& m, std::vector<int>& j) : m(m), j(j) {}
        void OnEvent(int value) override
        {
            {
                std::lock_guard<std::mutex> lock(m);
                j.push_back(value);
            }
            // Yields after releasing the journal lock, giving the other thread a chance to slip in
            // between two observers of one pass.
            std::this_thread::yield();
        }
        std::mutex& m;
        std::vector<int>& j;
    };
    std::vector<std::unique_ptr<Slow>> observers;
    for (int i = 0; i < 8; ++i) {
        observers.push_back(std::make_unique<Slow>(journalMutex, journal));
        list.AddObserver(observers.back().get());
    }

    constexpr int passes = 200;
    auto notifier = [&](int value) {
        for (int i = 0; i < passes; ++i)
            Fire(list, value);
    };
    std::thread first(notifier, 1);
    std::thread second(notifier, 2);
    first.join();
    second.join();

    // Two threads times 200 passes times 8 observers gives 3200 entries; a lost or doubled call
    // changes the sum.
    ASSERT_EQ(journal.size(), 2u * passes * observers.size());
    // Steps through the journal in blocks of 8, one block per pass, and each entry must equal the
    // first of its block. How the two threads' passes alternate is left open.
    for (std::size_t pass = 0; pass < journal.size(); pass += observers.size()) {
        for (std::size_t i = 1; i < observers.size(); ++i)
            ASSERT_EQ(journal[pass + i], journal[pass]) << "pass starting at " << pass << " interleaved";
    }
}

} // namespace

// The host adds and removes observers from its own threads while a pass runs (a monitor's
// check, a session's start-up): those calls return at once instead of waiting for the pass,
// whose observer may itself be waiting for them. The pass below waits for the other thread's
// calls to return; were they held until the pass ended, neither would finish before the bound.
TEST(ObserverListThreads, AddAndRemoveFromAnotherThreadReturnDuringAPass)
{
    ThingList list;
    std::vector<std::string> journal;
    Recorder waiting("waiting", journal);
    Recorder added("added", journal);
    Recorder removed("removed", journal);
    list.AddObserver(&removed);
    list.AddObserver(&waiting);

    std::mutex mutex;
    std::condition_variable changed;
    // Written by the host thread and read by the waiting observer, both under the mutex.
    bool returned = false;
    bool returnedDuringPass = false;
    std::thread host;
    waiting.action = [&] {
        host = std::thread([&] {
            list.AddObserver(&added);
            list.RemoveObserver(&removed);
            const std::lock_guard<std::mutex> lock(mutex);
            returned = true;
            changed.notify_all();
        });
        std::unique_lock<std::mutex> lock(mutex);
        // wait_for releases the mutex while it sleeps, so the host thread can set the flag. The
        // predicate also covers a notification sent before the wait began, and its result is false
        // if 30 seconds pass first.
        returnedDuringPass = changed.wait_for(lock, std::chrono::seconds(30), [&] { return returned; });
    };
    Fire(list, 1);
    // Joining after the pass lets the host thread finish even if the wait timed out, and makes its
    // changes complete before the second pass.
    host.join();
    EXPECT_TRUE(returnedDuringPass);

    // The pass worked on the list as it was; the next one sees the changes.
    waiting.action = nullptr;
    Fire(list, 2);
    // In pass 1 "removed" is called before the action even starts, and "added" is not called. In
    // pass 2 "added" comes last because it was appended.
    EXPECT_EQ(journal, (std::vector<std::string>{"removed:1", "waiting:1", "waiting:2", "added:2"}));
}
