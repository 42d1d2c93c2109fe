#pragma once

#include "support/CpuClock.h"
#include "support/FrameFeed.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace Quenda {
namespace Bench {

// Runs work on each packet of the feed, timing only the work in this thread's CPU; reports it
// per frame as "frame_cpu_us".
template <class Work>
void TimeFrames(benchmark::State& state, FrameFeed& feed, Work work)
{
    std::int64_t spent = 0;
    for (auto _ : state) {
        const AVPacket& packet = feed.Next();
        const std::int64_t begin = ThreadCpuNanoseconds();
        work(packet);
        spent += ThreadCpuNanoseconds() - begin;
    }
    if (state.iterations() > 0)
        state.counters["frame_cpu_us"] = (double(spent) / double(state.iterations()) - ClockPairNanoseconds()) / 1000.0;
}

} // namespace Bench
} // namespace Quenda
