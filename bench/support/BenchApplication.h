#pragma once

#include <QtCore/QCoreApplication>

namespace Quenda {
namespace Bench {

// The one Qt application of the process, made on first use; the device monitor's timer needs it.
// Main thread only.
QCoreApplication& Application();

} // namespace Bench
} // namespace Quenda
