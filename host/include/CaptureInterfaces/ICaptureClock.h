#pragma once

#include "Core/HostApi.h"

#include <chrono>
#include <cstdint>

namespace Quenda {
namespace Kestrix {

// A capture time: a signed 64-bit count of microseconds.
typedef std::chrono::duration<std::int64_t, std::micro> CaptureTime;

// The time base of capture sessions. Shared by the host and its sessions; GetTime from any
// thread.
class QUENDA_HOST_API ICaptureClock {
public:
    virtual CaptureTime GetTime() const = 0;
    virtual ~ICaptureClock();
};

} // namespace Kestrix
} // namespace Quenda
