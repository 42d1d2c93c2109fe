/*
 * Composes row names and applies the shared timing settings to benchmarks. Each settings function
 * chains calls on the benchmark it is given and returns that same benchmark, so the caller can go
 * on configuring it. The two repeated kinds differ only in how long a repetition lasts, by time or
 * by a count.
 */
#include "support/BenchRegistry.h"

#include <algorithm>
#include <vector>

namespace Quenda {
namespace Bench {

namespace {

double Least(const std::vector<double>& values)
{
    // For an empty vector min_element returns end(), which must not be dereferenced, hence the
    // 0.0.
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

double Most(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

} // namespace

std::string VideoName(const std::string& what, const FrameSize& size)
{
    return "video/" + what + "/" + std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::string JpegName(const std::string& what, const FrameSize& size)
{
    return "mjpeg/" + what + "/" + std::to_string(size.width) + "x" + std::to_string(size.height);
}

benchmark::internal::Benchmark* InProcess(benchmark::internal::Benchmark* benchmark)
{
    return benchmark->Unit(benchmark::kMicrosecond)
        ->MinTime(0.2)
        ->Repetitions(kRuns)
        ->ComputeStatistics("min", &Least)
        ->ComputeStatistics("max", &Most)
        ->ReportAggregatesOnly(true);
}

benchmark::internal::Benchmark* InProcessFrames(benchmark::internal::Benchmark* benchmark, int frames)
{
    // Iterations takes the place of MinTime, as the library does not allow both on one benchmark.
    return benchmark->Unit(benchmark::kMicrosecond)
        ->Iterations(frames)
        ->Repetitions(kRuns)
        ->ComputeStatistics("min", &Least)
        ->ComputeStatistics("max", &Most)
        ->ReportAggregatesOnly(true);
}

benchmark::internal::Benchmark* Once(benchmark::internal::Benchmark* benchmark)
{
    return benchmark->Unit(benchmark::kMillisecond)->Iterations(1);
}

} // namespace Bench
} // namespace Quenda
