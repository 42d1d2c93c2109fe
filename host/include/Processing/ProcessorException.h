#pragma once

#include "Core/Exception.h"
#include "Core/HostApi.h"

namespace Quenda {
namespace Proc {

// A processor could not be made, set up or run (carries a TagDescription saying why).
class QUENDA_HOST_API ProcessorException : public virtual Exception {
public:
    ~ProcessorException() noexcept override;
};

} // namespace Proc
} // namespace Quenda
