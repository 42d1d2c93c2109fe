#pragma once

#include "Core/Exception.h"

namespace Quenda {
namespace Kestrix {
namespace DShow {

// ERROR log of a caught host exception: its description, or "Unknown error" without one.
void LogException(const Exception& error);

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
