#include "support/Results.h"

#include <iostream>

namespace Quenda {
namespace Bench {

double Row::FrameCpuMicroseconds() const
{
    return Has("frame_cpu_us") ? Counter("frame_cpu_us") : cpuMicroseconds;
}

double Row::Counter(const std::string& counter) const
{
    const auto found = counters.find(counter);
    return found == counters.end() ? 0.0 : found->second;
}

CollectingReporter::CollectingReporter() : benchmark::ConsoleReporter(OO_None)
{
    SetOutputStream(&std::cerr);
    SetErrorStream(&std::cerr);
}

void CollectingReporter::ReportRuns(const std::vector<Run>& runs)
{
    benchmark::ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        const bool aggregate = run.run_type == Run::RT_Aggregate;
        if (aggregate && run.aggregate_name != "median")
            continue;
        Row row;
        row.failed = run.error_occurred;
        row.error = run.error_message;
        row.cpuMicroseconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
        for (const auto& counter : run.counters)
            row.counters[counter.first] = counter.second.value;
        rows[run.run_name.function_name] = row;
    }
}

const Row* CollectingReporter::Find(const std::string& name) const
{
    const auto found = rows.find(name);
    return found == rows.end() ? nullptr : &found->second;
}

} // namespace Bench
} // namespace Quenda
