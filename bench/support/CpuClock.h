#pragma once

#include <cstdint>
#include <ctime>

namespace Quenda {
namespace Bench {

// CPU time of the calling thread: what a conversion costs this thread, whatever else the
// machine is doing meanwhile.
inline std::int64_t ThreadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// What a pair of the reads above costs by itself, taken out of every figure timed with them.
// The least of many: the cost can only be lengthened by the machine, never shortened.
inline double ClockPairNanoseconds()
{
    static const double cost = [] {
        std::int64_t least = INT64_MAX;
        for (int index = 0; index < 200; ++index) {
            const std::int64_t begin = ThreadCpuNanoseconds();
            const std::int64_t end = ThreadCpuNanoseconds();
            if (end - begin < least)
                least = end - begin;
        }
        return double(least);
    }();
    return cost;
}

} // namespace Bench
} // namespace Quenda
