/*
 * Copies the shared tallies into a plain Counters snapshot and zeroes the call counts between
 * measurements. Each atomic is loaded by itself, so a snapshot taken while other threads are
 * counting may mix values from slightly different moments.
 */
#include "Runtime/Stats.h"

namespace Emulation {
namespace Stats {

Tallies& Get()
{
    static Tallies tallies;
    return tallies;
}

} // namespace Stats

Counters GetCounters()
{
    Stats::Tallies& t = Stats::Get();
    Counters c;
    c.liveObjects = t.liveObjects.load();
    c.unfreedTaskAllocations = Stats::UnfreedTaskAllocations();
    c.unfreedStrings = Stats::UnfreedStrings();
    c.invalidFrees = t.invalidFrees.load();
    c.unbalancedUninitializes = t.unbalancedUninitializes.load();
    c.coCreateInstanceCalls = t.coCreateInstanceCalls.load();
    c.friendlyNameReads = t.friendlyNameReads.load();
    c.displayNameReads = t.displayNameReads.load();
    c.mediaTypesHandedOut = t.mediaTypesHandedOut.load();
    c.propertyFrames = t.propertyFrames.load();
    return c;
}

// liveObjects and the two unfreed figures are left alone, so they carry over a reset.
void ResetCallCounters()
{
    Stats::Tallies& t = Stats::Get();
    t.invalidFrees = 0;
    t.unbalancedUninitializes = 0;
    t.coCreateInstanceCalls = 0;
    t.friendlyNameReads = 0;
    t.displayNameReads = 0;
    t.mediaTypesHandedOut = 0;
    t.propertyFrames = 0;
}

} // namespace Emulation
