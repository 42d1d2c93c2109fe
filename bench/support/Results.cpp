/*
 * Collects benchmark results by name while they are printed, and answers per-frame questions about
 * them. Google Benchmark hands batches of runs to ReportRuns, which folds the plain runs, medians,
 * minima and maxima of one benchmark into one Row; Find then gives out a pointer into the map the
 * reporter owns.
 */
#include "support/Results.h"

#include <iostream>

namespace Quenda {
namespace Bench {

double Row::FrameCpuMicroseconds() const
{
    return Has("frame_cpu_us") ? Counter("frame_cpu_us") : cpuMicroseconds;
}

// Takes the most specific figure there is: the minimum across repetitions, then one the benchmark
// counted itself, then the thread's minimum, and last the central figure, so a single run reads as
// a spread of nothing.
double Row::FrameCpuLeast() const
{
    const auto found = least.find("frame_cpu_us");
    if (found != least.end())
        return found->second;
    const auto tool = counters.find("frame_cpu_min_us");
    if (tool != counters.end())
        return tool->second;
    const auto thread = least.find("cpu_us");
    return thread != least.end() ? thread->second : FrameCpuMicroseconds();
}

double Row::FrameCpuMost() const
{
    const auto found = most.find("frame_cpu_us");
    if (found != most.end())
        return found->second;
    const auto tool = counters.find("frame_cpu_max_us");
    if (tool != counters.end())
        return tool->second;
    const auto thread = most.find("cpu_us");
    return thread != most.end() ? thread->second : FrameCpuMicroseconds();
}

double Row::Counter(const std::string& counter) const
{
    // 0 stands for both a missing counter and a measured zero; Has tells them apart.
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
        Row& row = rows[run.run_name.function_name];
        if (aggregate && (run.aggregate_name == "min" || run.aggregate_name == "max")) {
            std::map<std::string, double>& into = run.aggregate_name == "min" ? row.least : row.most;
            for (const auto& counter : run.counters)
                into[counter.first] = counter.second.value;
            // Scaled to microseconds: 2.5 in milliseconds is 2.5 / 1000 * 1e6 = 2500.
            into["cpu_us"] = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
            continue;
        }
        // Mean and deviation rows are dropped. A plain run and a median write the same fields, so
        // the one reported later stays.
        if (aggregate && run.aggregate_name != "median")
            continue;
        row.failed = run.error_occurred;
        row.error = run.error_message;
        row.cpuMicroseconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
        for (const auto& counter : run.counters)
            row.counters[counter.first] = counter.second.value;
    }
}

const Row* CollectingReporter::Find(const std::string& name) const
{
    const auto found = rows.find(name);
    return found == rows.end() ? nullptr : &found->second;
}

} // namespace Bench
} // namespace Quenda
