/*
 * Gives back-end implementations shared string names, so callers need not repeat the literals.
 */
#pragma once

#include "Core/HostApi.h"

#include <string>

namespace Quenda {
namespace Proc {

struct QUENDA_HOST_API ImplNames {
    static const std::string DIRECTSHOW;
    static const std::string DEFAULT;
};

} // namespace Proc
} // namespace Quenda
