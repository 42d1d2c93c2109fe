#pragma once

#include "CaptureInterfaces/ICaptureClock.h"
#include "Core/HostApi.h"

#include <memory>

namespace Quenda {
namespace Kestrix {

// The host's capture clock: the machine's steady clock in microseconds, so it never goes back
// when the wall clock is set. Every instance reads the same time base.
class QUENDA_HOST_API SteadyCaptureClock : public ICaptureClock {
public:
    static std::shared_ptr<ICaptureClock> Create();
    CaptureTime GetTime() const override;
};

} // namespace Kestrix
} // namespace Quenda
