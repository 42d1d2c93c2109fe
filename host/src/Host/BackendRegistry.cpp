/*
 * Keeps factories for device monitors and capture sessions under implementation names, with a list
 * of all registrations in order. Registering appends and lookup reads from the end, so a later
 * factory hides an earlier one of the same name. One mutex guards the three lists.
 */
#include "Host/BackendRegistry.h"

namespace Quenda {
namespace Kestrix {
namespace {

// The decltype names the member's own type, not a reference, so the factory is copied while the
// caller holds the lock. With no match the result is value-initialised.
template <class Entries>
auto FindLatest(const Entries& entries, const std::string& implName) -> decltype(entries.front().factory)
{
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->implName == implName)
            return it->factory;
    }
    return {};
}

} // namespace

BackendRegistry::BackendRegistry() = default;
BackendRegistry::~BackendRegistry() = default;

DeviceMonitorFactory BackendRegistry::GetDeviceMonitorFactory(const std::string& implName) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return FindLatest(monitorFactories, implName);
}

CaptureSessionFactory BackendRegistry::GetCaptureSessionFactory(const std::string& implName) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return FindLatest(sessionFactories, implName);
}

bool BackendRegistry::RegisterDeviceMonitorFactory(const std::string& implName, DeviceMonitorFactory factory)
{
    // Refused before either list changes, so an empty factory cannot hide a usable one.
    if (!factory)
        return false;
    std::lock_guard<std::mutex> lock(mutex);
    registrations.push_back({implName, Kind::DeviceMonitor});
    monitorFactories.push_back({implName, std::move(factory)});
    return true;
}

bool BackendRegistry::RegisterCaptureSessionFactory(const std::string& implName, CaptureSessionFactory factory)
{
    if (!factory)
        return false;
    std::lock_guard<std::mutex> lock(mutex);
    registrations.push_back({implName, Kind::CaptureSession});
    sessionFactories.push_back({implName, std::move(factory)});
    return true;
}

std::vector<BackendRegistry::Registration> BackendRegistry::GetRegistrations() const
{
    // The returned copy is made before the lock is released.
    std::lock_guard<std::mutex> lock(mutex);
    return registrations;
}

} // namespace Kestrix
} // namespace Quenda
