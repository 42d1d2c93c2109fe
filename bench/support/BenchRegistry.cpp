#include "support/BenchRegistry.h"

namespace Quenda {
namespace Bench {

namespace {

constexpr int kRepetitions = 3;

} // namespace

std::string VideoName(const std::string& what, const FrameSize& size)
{
    return "video/" + what + "/" + std::to_string(size.width) + "x" + std::to_string(size.height);
}

benchmark::internal::Benchmark* InProcess(benchmark::internal::Benchmark* benchmark)
{
    return benchmark->Unit(benchmark::kMicrosecond)
        ->MinTime(0.2)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true);
}

benchmark::internal::Benchmark* Once(benchmark::internal::Benchmark* benchmark)
{
    return benchmark->Unit(benchmark::kMillisecond)->Iterations(1);
}

} // namespace Bench
} // namespace Quenda
