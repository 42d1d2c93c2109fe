#pragma once

#include "Emulation/Counters.h"

#include <atomic>
#include <cstdint>

namespace Emulation {
namespace Stats {

// Process-wide tallies behind GetCounters(); updated from whatever thread makes the call.
struct Tallies {
    std::atomic<std::int64_t> liveObjects{0};
    std::atomic<std::int64_t> invalidFrees{0};
    std::atomic<std::int64_t> unbalancedUninitializes{0};
    std::atomic<std::int64_t> coCreateInstanceCalls{0};
    std::atomic<std::int64_t> friendlyNameReads{0};
    std::atomic<std::int64_t> displayNameReads{0};
    std::atomic<std::int64_t> mediaTypesHandedOut{0};
    std::atomic<std::int64_t> propertyFrames{0};
};

Tallies& Get();

inline void Count(std::atomic<std::int64_t>& tally)
{
    tally.fetch_add(1, std::memory_order_relaxed);
}

// Defined by the task allocator and the BSTR functions, which own their bookkeeping.
std::int64_t UnfreedTaskAllocations();
std::int64_t UnfreedStrings();

} // namespace Stats
} // namespace Emulation
