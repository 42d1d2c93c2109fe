/*
 * Holds one on/off switch per failure point, for code that asks IsFailing whether to fail a call.
 * The enum value is the index into both the switches and the names.
 */
#include "Emulation/FailurePoints.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace Emulation {
namespace {

// Relies on OleCreatePropertyFrame being the last enumerator and on values running from 0; a later
// one would index past both arrays.
constexpr std::size_t pointCount = static_cast<std::size_t>(FailurePoint::OleCreatePropertyFrame) + 1;

std::array<std::atomic<bool>, pointCount>& Points()
{
    static std::array<std::atomic<bool>, pointCount> points{};
    return points;
}

// Must stay in enum order, as FailurePointFromName casts the matching index straight back to the
// enum.
const char* const names[pointCount] = {"createSystemDeviceEnum", "createClassEnumerator",
    "createCaptureGraphBuilder", "createFilterGraph", "setFiltergraph", "getMalloc",
    "oleCreatePropertyFrame"};

} // namespace

void SetFailure(FailurePoint point, bool failing)
{
    Points()[static_cast<std::size_t>(point)] = failing;
}

bool IsFailing(FailurePoint point)
{
    return Points()[static_cast<std::size_t>(point)];
}

void ClearFailures()
{
    for (auto& point : Points())
        point = false;
}

std::string FailurePointName(FailurePoint point)
{
    return names[static_cast<std::size_t>(point)];
}

std::optional<FailurePoint> FailurePointFromName(const std::string& name)
{
    for (std::size_t i = 0; i < pointCount; ++i) {
        if (name == names[i])
            return static_cast<FailurePoint>(i);
    }
    return std::nullopt;
}

} // namespace Emulation
