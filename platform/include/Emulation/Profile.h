#pragma once

// Device profiles: JSON descriptions of an emulated machine (schema in docs/device-profile.md),
// read with Qt's JSON classes. Reading is all or nothing: any fault throws ProfileError whose
// message names the source, where in it (a line and column for syntax errors, a path such as
// devices[1].pins[0].streamConfig.capabilities[2].formatType otherwise) and what is wrong.
// Linux only; any thread.

#include "Emulation/Device.h"
#include "Emulation/FailurePoints.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace Emulation {

class KESTRIX_PLATFORM_API ProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A device plugged in or pulled out at a time after the profile was loaded.
struct ScheduledEvent {
    enum class Kind { Add, Remove };
    double atSeconds = 0.0;
    Kind kind = Kind::Add;
    Device device;           // Add
    std::string displayName; // Remove: the first device present with this display name
};

struct Profile {
    std::vector<Device> devices;
    std::vector<FailurePoint> failures;
    std::vector<ScheduledEvent> events; // in time order
};

KESTRIX_PLATFORM_API Profile ReadProfileFile(const std::string& path);
// sourceName stands for the file in messages.
KESTRIX_PLATFORM_API Profile ParseProfile(const std::string& json, const std::string& sourceName);
KESTRIX_PLATFORM_API const std::string& DefaultProfileText();

} // namespace Emulation
