#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace Quenda {
namespace Bench {

// One benchmark's figures: its CPU time per iteration (median of its repetitions) and its
// counters; or why it could not run.
struct Row {
    bool failed = false;
    std::string error;
    double cpuMicroseconds = 0;
    std::map<std::string, double> counters;

    // The CPU per frame: a tool's own accounting where it has one, else this thread's time.
    double FrameCpuMicroseconds() const;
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
