/*
 * Runs a command under perf record, then has perf report group the samples by library and parses
 * that text into counts. Each stage starts only if the one before it worked; the first that fails
 * puts its reason in failure and returns with ok still false. The data file links the two perf
 * runs, so it must stay in place until the report is read.
 */
#include "support/PerfProfile.h"

#include <cstdlib>
#include <sstream>

namespace Quenda {
namespace Bench {

PerfProfile ProfileRun(const std::vector<std::string>& command, int samplesPerSecond, const std::string& dataFile)
{
    PerfProfile profile;
    if (!ToolAvailable("perf")) {
        profile.failure = "perf not installed (bash scripts/setup.sh bench)";
        return profile;
    }
    std::vector<std::string> argv = {
        "perf", "record", "-q", "-e", "cpu-clock", "-F", std::to_string(samplesPerSecond), "-o", dataFile, "--"};
    argv.insert(argv.end(), command.begin(), command.end());
    profile.run = RunChild(argv);
    if (!profile.run.ran) {
        profile.failure = "the profiled run failed: " + profile.run.failure;
        return profile;
    }
    const ChildCost report = RunChild(
        {"perf", "report", "-i", dataFile, "--stdio", "-q", "-n", "--sort", "dso"}, InputFeeder(), ChildOutput::Keep);
    if (!report.ran) {
        profile.failure = "perf report failed: " + report.failure;
        return profile;
    }
    // "  12.34%   567  libfoo.so.1"
    std::istringstream lines(report.standardOutput);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string percent;
        std::string samples;
        std::string object;
        // Lines without three fields, or whose first field lacks a trailing %, are skipped, so
        // headings and blank lines add nothing.
        if (!(fields >> percent >> samples >> object) || percent.empty() || percent.back() != '%')
            continue;
        // The whole field must be a number: "567" counts, "567x" does not.
        char* end = nullptr;
        const double count = std::strtod(samples.c_str(), &end);
        if (end == samples.c_str() || *end != '\0')
            continue;
        profile.samplesByObject[object] += count;
        profile.samples += count;
    }
    profile.ok = profile.samples > 0;
    if (!profile.ok)
        profile.failure = "perf attributed no samples";
    return profile;
}

} // namespace Bench
} // namespace Quenda
