#pragma once

#include "Core/EventPublisher.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace Quenda {
namespace Core {

// Runs each observer call at once on the notifying thread.
struct SyncExecutePolicy {
    template <class Call>
    static void Execute(const Call& call)
    {
        call();
    }
};

// Observer list with synchronous notification.
// Threads: AddObserver/RemoveObserver from any thread; Notify runs every observer on the calling
// thread. A pass works on a snapshot taken under listMutex and holds executionMutex throughout,
// so passes of one publisher never interleave. Both mutexes are recursive: an observer may add,
// remove or notify on the same publisher from inside its call. The list does not own observers.
template <class Observer, class ExecutePolicy>
class EventHandlerList : public virtual EventPublisher<Observer> {
public:
    void AddObserver(Observer* observer) override
    {
        if (observer == nullptr)
            return;
        std::lock_guard<std::recursive_mutex> lock(listMutex);
        if (std::find(observers.begin(), observers.end(), observer) == observers.end())
            observers.push_back(observer);
    }

    void RemoveObserver(Observer* observer) override
    {
        if (observer == nullptr)
            return;
        std::lock_guard<std::recursive_mutex> lock(listMutex);
        const auto found = std::find(observers.begin(), observers.end(), observer);
        if (found != observers.end())
            observers.erase(found);
    }

    // notification: a callable taking Observer*, with the event's arguments bound. An exception
    // from an observer ends the pass and reaches the caller.
    template <class Notification>
    void Notify(const Notification& notification)
    {
        std::vector<Observer*> snapshot;
        {
            std::lock_guard<std::recursive_mutex> lock(listMutex);
            snapshot = observers;
        }
        std::lock_guard<std::recursive_mutex> pass(executionMutex);
        for (Observer* observer : snapshot)
            ExecutePolicy::Execute([&notification, observer] { notification(observer); });
    }

private:
    std::vector<Observer*> observers;
    std::recursive_mutex listMutex;
    std::recursive_mutex executionMutex;
};

} // namespace Core
} // namespace Quenda
