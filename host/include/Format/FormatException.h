#pragma once

#include "Core/Exception.h"
#include "Core/HostApi.h"

namespace Quenda {
namespace Proc {

// A format value the format library does not know (carries a TagDescription naming it).
class QUENDA_HOST_API FormatException : public virtual Exception {
public:
    ~FormatException() noexcept override;
};

} // namespace Proc
} // namespace Quenda
