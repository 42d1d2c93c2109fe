#pragma once

// The emulated machine: the process-wide registry of capture devices that the emulated COM
// objects answer from. Linux only.
//
// Start-up: the first Instance() loads the profile named by the environment variable
// KESTRIX_DEVICE_PROFILE, or the embedded default profile (a camera and a microphone) when it
// is unset. A bad profile there is reported on stderr and leaves the machine empty. Tests call
// Reset() first to start from an empty machine.
//
// Threads: every member may be called from any thread. Changes are seen by COM objects created
// afterwards: an enumerator lists the devices present when it was made; a moniker of a removed
// device still reads its names but no longer binds its filter. Subscribers are called
// synchronously on the thread that made the change (for scheduled profile events, the
// machine's scheduler thread), one change at a time, with no registry lock held, so they may
// call back into the machine.

#include "Emulation/Device.h"
#include "Emulation/Profile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Emulation {

using DeviceId = std::uint64_t; // unique for the process lifetime, never reused

struct DeviceEntry {
    DeviceId id = 0;
    std::shared_ptr<const Device> device;
};

struct DeviceChange {
    enum class Kind { Added, Removed };
    Kind kind;
    DeviceEntry entry;
};

class KESTRIX_PLATFORM_API Machine {
public:
    using Subscriber = std::function<void(const DeviceChange&)>;
    using SubscriptionId = std::uint64_t;

    static Machine& Instance();

    // Hot-plug from code. Each notifies the subscribers before it returns.
    DeviceId AddDevice(Device device);
    bool RemoveDevice(DeviceId id);
    bool RemoveDevice(const std::string& displayName); // the first device with that display name

    // In the order the devices were added (which is the enumeration order of their category).
    std::vector<DeviceEntry> Devices() const;
    std::vector<DeviceEntry> Devices(Category category) const;
    std::optional<DeviceEntry> Find(DeviceId id) const;
    std::optional<DeviceEntry> FindByDisplayName(const std::string& displayName) const;
    std::optional<DeviceEntry> FindByFriendlyName(const std::string& friendlyName) const;
    bool IsPresent(DeviceId id) const;

    // Replaces everything with the profile: devices (each removal and addition notified),
    // machine failure points, scheduled events (their clock starts now). A bad profile throws
    // ProfileError and changes nothing. Loading is not atomic towards other threads: one that
    // enumerates meanwhile may see the old devices, the new ones, or part of each.
    void LoadProfile(const std::string& path);
    void LoadProfileText(const std::string& json, const std::string& sourceName);
    void LoadDefaultProfile();
    void Apply(const Profile& profile);

    // No devices (removals notified), no failure points, no scheduled events, no recorded
    // property frames, call counters at zero. Subscriptions stay.
    void Reset();

    // Scheduled profile events not yet run; cancelled by Reset, LoadProfile and Apply.
    std::size_t PendingEvents() const;
    void CancelScheduledEvents();

    SubscriptionId Subscribe(Subscriber subscriber);
    void Unsubscribe(SubscriptionId id); // once it returns, the subscriber is not called again

    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

private:
    Machine();
    ~Machine();
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace Emulation
