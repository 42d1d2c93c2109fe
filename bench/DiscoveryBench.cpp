#include "support/BenchRegistry.h"

namespace Quenda {
namespace Bench {

void RegisterDiscoveryBenchmarks()
{
}

} // namespace Bench
} // namespace Quenda
