#pragma once

#include "support/ChildProcess.h"

#include <map>
#include <string>
#include <vector>

namespace Quenda {
namespace Bench {

// One run of a command under perf, sampling every thread on the kernel's CPU clock (the
// hardware counters are not available in this virtual machine): the samples that fell in each
// library ("[kernel.kallsyms]" for the kernel), and the run's own cost.
struct PerfProfile {
    bool ok = false;
    std::string failure;
    std::map<std::string, double> samplesByObject;
    double samples = 0;
    ChildCost run;
};

PerfProfile ProfileRun(const std::vector<std::string>& command, int samplesPerSecond, const std::string& dataFile);

} // namespace Bench
} // namespace Quenda
