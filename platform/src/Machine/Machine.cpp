/*
 * Keeps the list of emulated devices and tells subscribers about additions and removals. The list
 * changes under one mutex, which is released before Notify runs, so a subscriber can query the
 * machine from its callback. Loading a profile leads to Apply, which empties the machine, sets
 * failure points, adds the devices and hands timed events to the scheduler; those events come back
 * through AddDevice and RemoveDevice on the scheduler's thread. Lookups return copies of entries,
 * which share one immutable device description.
 */
#include "Emulation/Machine.h"

#include "Emulation/Counters.h"
#include "Emulation/PropertyFrames.h"
#include "Machine/Scheduler.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <mutex>

namespace Emulation {

struct Machine::Impl {
    mutable std::mutex mutex;
    std::vector<DeviceEntry> devices;
    // Not reset when the machine is emptied, so the id of a removed device does not match a later
    // one: after ids 1 and 2 and a Reset, the next device gets 3.
    DeviceId nextId = 1;

    std::mutex subscribersMutex;
    std::vector<std::pair<SubscriptionId, std::shared_ptr<Subscriber>>> subscribers;
    SubscriptionId nextSubscription = 1;
    // Held for a whole notification, so changes reach subscribers one at a time and
    // Unsubscribe can wait for a running call. Recursive: a subscriber may change the machine.
    std::recursive_mutex notifyMutex;

    Scheduler scheduler;

    void Notify(DeviceChange::Kind kind, const DeviceEntry& entry)
    {
        std::lock_guard<std::recursive_mutex> notifying(notifyMutex);
        // Subscribers are called from a copy, without subscribersMutex, so a callback may
        // subscribe or unsubscribe without invalidating the loop; the shared pointers keep a
        // removed callback alive until it returns.
        std::vector<std::shared_ptr<Subscriber>> current;
        {
            std::lock_guard<std::mutex> lock(subscribersMutex);
            for (const auto& subscription : subscribers)
                current.push_back(subscription.second);
        }
        const DeviceChange change{kind, entry};
        for (const auto& subscriber : current)
            (*subscriber)(change);
    }

    template <class Predicate>
    std::optional<DeviceEntry> FindIf(Predicate predicate) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = std::find_if(devices.begin(), devices.end(), predicate);
        if (found == devices.end())
            return std::nullopt;
        return *found;
    }

    // Removes the first match only, so of two devices with the same display name the one added
    // earlier goes. The entry is copied out before the erase because the notification needs it
    // after the lock is released.
    bool RemoveIf(const std::function<bool(const DeviceEntry&)>& predicate)
    {
        DeviceEntry removed;
        {
            std::lock_guard<std::mutex> lock(mutex);
            const auto found = std::find_if(devices.begin(), devices.end(), predicate);
            if (found == devices.end())
                return false;
            removed = *found;
            devices.erase(found);
        }
        Notify(DeviceChange::Kind::Removed, removed);
        return true;
    }

    void RemoveAll()
    {
        std::vector<DeviceEntry> removed;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Emptying the list in one step means that subscribers find none of the removed
            // devices from the first Removed call on.
            removed.swap(devices);
        }
        for (const auto& entry : removed)
            Notify(DeviceChange::Kind::Removed, entry);
    }
};

Machine& Machine::Instance()
{
    static Machine machine;
    return machine;
}

Machine::Machine() : impl(std::make_unique<Impl>())
{
    // Set before any profile loads, since loading can start the scheduler thread that calls it.
    impl->scheduler.SetRunner([this](const ScheduledEvent& event) {
        if (event.kind == ScheduledEvent::Kind::Add)
            AddDevice(event.device);
        else
            RemoveDevice(event.displayName);
    });
    const char* path = std::getenv("KESTRIX_DEVICE_PROFILE");
    try {
        if (path && *path)
            LoadProfile(path);
        else
            LoadDefaultProfile();
    } catch (const ProfileError& error) {
        std::cerr << "emulated machine: " << error.what() << "; starting without devices" << std::endl;
    }
}

Machine::~Machine()
{
    // Ends the event thread while impl still exists, because its runner reaches the device list
    // through it.
    impl->scheduler.Stop();
}

DeviceId Machine::AddDevice(Device device)
{
    DeviceEntry entry;
    entry.device = std::make_shared<const Device>(std::move(device));
    {
        std::lock_guard<std::mutex> lock(impl->mutex);
        entry.id = impl->nextId++;
        impl->devices.push_back(entry);
    }
    impl->Notify(DeviceChange::Kind::Added, entry);
    return entry.id;
}

bool Machine::RemoveDevice(DeviceId id)
{
    return impl->RemoveIf([id](const DeviceEntry& entry) { return entry.id == id; });
}

bool Machine::RemoveDevice(const std::string& displayName)
{
    return impl->RemoveIf([&displayName](const DeviceEntry& entry) {
        return entry.device->displayName && *entry.device->displayName == displayName;
    });
}

std::vector<DeviceEntry> Machine::Devices() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->devices;
}

std::vector<DeviceEntry> Machine::Devices(Category category) const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    std::vector<DeviceEntry> result;
    for (const auto& entry : impl->devices) {
        if (entry.device->category == category)
            result.push_back(entry);
    }
    return result;
}

std::optional<DeviceEntry> Machine::Find(DeviceId id) const
{
    return impl->FindIf([id](const DeviceEntry& entry) { return entry.id == id; });
}

std::optional<DeviceEntry> Machine::FindByDisplayName(const std::string& displayName) const
{
    return impl->FindIf([&displayName](const DeviceEntry& entry) {
        return entry.device->displayName && *entry.device->displayName == displayName;
    });
}

std::optional<DeviceEntry> Machine::FindByFriendlyName(const std::string& friendlyName) const
{
    return impl->FindIf([&friendlyName](const DeviceEntry& entry) {
        return entry.device->friendlyNameKind == FriendlyNameKind::Text && entry.device->friendlyName == friendlyName;
    });
}

bool Machine::IsPresent(DeviceId id) const
{
    return Find(id).has_value();
}

void Machine::LoadProfile(const std::string& path)
{
    // The file is read and parsed before Apply starts, so a ProfileError from either leaves the
    // current devices and events untouched.
    Apply(ReadProfileFile(path));
}

void Machine::LoadProfileText(const std::string& json, const std::string& sourceName)
{
    Apply(ParseProfile(json, sourceName));
}

void Machine::LoadDefaultProfile()
{
    LoadProfileText(DefaultProfileText(), "default profile");
}

void Machine::Apply(const Profile& profile)
{
    // Cancelling first keeps pending events of the old profile from changing the new device list.
    impl->scheduler.Cancel();
    impl->RemoveAll();
    ClearFailures();
    // Failure points are in place before the first Added notification. Events are scheduled last,
    // so their times count from after the starting devices exist.
    for (const FailurePoint point : profile.failures)
        SetFailure(point);
    for (const Device& device : profile.devices)
        AddDevice(device);
    impl->scheduler.Schedule(profile.events);
}

void Machine::Reset()
{
    impl->scheduler.Cancel();
    impl->RemoveAll();
    ClearFailures();
    ClearPropertyFrameCalls();
    SetActiveWindow(nullptr);
    ResetCallCounters();
}

std::size_t Machine::PendingEvents() const
{
    return impl->scheduler.Pending();
}

void Machine::CancelScheduledEvents()
{
    impl->scheduler.Cancel();
}

Machine::SubscriptionId Machine::Subscribe(Subscriber subscriber)
{
    std::lock_guard<std::mutex> lock(impl->subscribersMutex);
    const SubscriptionId id = impl->nextSubscription++;
    impl->subscribers.emplace_back(id, std::make_shared<Subscriber>(std::move(subscriber)));
    return id;
}

void Machine::Unsubscribe(SubscriptionId id)
{
    // Takes the locks in the same order as Notify. Waiting here means no notification on another
    // thread is still running when this returns; on the notifying thread the recursive lock lets
    // it through, and the copied list is still finished.
    std::lock_guard<std::recursive_mutex> notifying(impl->notifyMutex);
    std::lock_guard<std::mutex> lock(impl->subscribersMutex);
    auto& subscribers = impl->subscribers;
    subscribers.erase(std::remove_if(subscribers.begin(), subscribers.end(),
                          [id](const auto& subscription) { return subscription.first == id; }),
        subscribers.end());
}

} // namespace Emulation
