/*
 * Keeps device-monitor and capture-session factories under implementation names, in a separate
 * list for each kind. A third list records registrations of both kinds together, without their
 * factories. One mutex is held beside the three lists they share.
 */
#pragma once

#include "CaptureInterfaces/IBackendRegistry.h"

#include <mutex>
#include <string>
#include <vector>

namespace Quenda {
namespace Kestrix {

// The host program's registry of back-end factories. Thread-safe.
class QUENDA_HOST_API BackendRegistry final : public IBackendRegistry {
public:
    enum class Kind { DeviceMonitor, CaptureSession };
    struct Registration {
        std::string implName;
        // Needed because the name alone does not say which of the two factory lists an entry
        // concerns.
        Kind kind;
    };

    BackendRegistry();
    ~BackendRegistry() override;

    DeviceMonitorFactory GetDeviceMonitorFactory(const std::string& implName) const override;
    CaptureSessionFactory GetCaptureSessionFactory(const std::string& implName) const override;
    bool RegisterDeviceMonitorFactory(const std::string& implName, DeviceMonitorFactory factory) override;
    bool RegisterCaptureSessionFactory(const std::string& implName, CaptureSessionFactory factory) override;

    // Every registration so far, in the order it was made.
    std::vector<Registration> GetRegistrations() const;

private:
    struct MonitorEntry {
        std::string implName;
        DeviceMonitorFactory factory;
    };
    struct SessionEntry {
        std::string implName;
        CaptureSessionFactory factory;
    };

    // Mutable so that the const lookups can lock it too.
    mutable std::mutex mutex;
    // Holds the order across both kinds, which the two separate factory lists cannot give.
    std::vector<Registration> registrations;
    std::vector<MonitorEntry> monitorFactories;
    std::vector<SessionEntry> sessionFactories;
};

} // namespace Kestrix
} // namespace Quenda
