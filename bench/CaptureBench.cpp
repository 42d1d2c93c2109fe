#include "support/BenchRegistry.h"

namespace Quenda {
namespace Bench {

void RegisterCaptureBenchmarks()
{
}

} // namespace Bench
} // namespace Quenda
