#pragma once

#include "Core/HostApi.h"

namespace Quenda {
namespace Core {

QUENDA_HOST_API void SleepFor(unsigned int milliseconds);

} // namespace Core
} // namespace Quenda
