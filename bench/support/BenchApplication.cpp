/*
 * Keeps one static Qt application together with its argument storage, which Qt refers to for the
 * application's whole life.
 */
#include "support/BenchApplication.h"

namespace Quenda {
namespace Bench {

QCoreApplication& Application()
{
    static int argc = 1;
    static char name[] = "kestrix-bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

} // namespace Bench
} // namespace Quenda
