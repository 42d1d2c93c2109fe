/*
 * Supplies capture times from the monotonic steady clock, so changing the system time cannot move
 * them; only differences between readings carry meaning.
 */
#include "CaptureUtils/SteadyCaptureClock.h"

namespace Quenda {
namespace Kestrix {

ICaptureClock::~ICaptureClock() = default;

std::shared_ptr<ICaptureClock> SteadyCaptureClock::Create()
{
    return std::make_shared<SteadyCaptureClock>();
}

CaptureTime SteadyCaptureClock::GetTime() const
{
    return std::chrono::duration_cast<CaptureTime>(std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace Kestrix
} // namespace Quenda
