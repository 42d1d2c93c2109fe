#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace Quenda {
namespace Bench {

// One benchmark's figures: its CPU time per iteration and its counters, as the median of its
// repetitions (with the least and the most of them beside) or of its one run; or why it could
// not run.
struct Row {
    bool failed = false;
    std::string error;
    double cpuMicroseconds = 0;
    std::map<std::string, double> counters;
    std::map<std::string, double> least;
    std::map<std::string, double> most;

    // The CPU per frame: what the benchmark measured itself where it did ("frame_cpu_us"), else
    // this thread's time per iteration.
    double FrameCpuMicroseconds() const;
    // The least and the most of the runs the per-frame figure is the median of.
    double FrameCpuLeast() const;
    double FrameCpuMost() const;
    bool Has(const std::string& counter) const { return counters.count(counter) != 0; }
    double Counter(const std::string& counter) const;
};

// Keeps every benchmark's result under its name while showing the usual progress on stderr.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    CollectingReporter();
    void ReportRuns(const std::vector<Run>& runs) override;
    const Row* Find(const std::string& name) const;

private:
    std::map<std::string, Row> rows;
};

void PrintTable(const CollectingReporter& results, std::ostream& out);

} // namespace Bench
} // namespace Quenda
