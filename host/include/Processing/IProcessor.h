#pragma once

#include "Core/HostApi.h"
#include "Core/IRefCountable.h"

#include <string>

namespace Quenda {
namespace Proc {

// Anything an IProcessorFactory makes.
class QUENDA_HOST_API IProcessor : public virtual IRefCountable {
public:
    virtual std::string GetClassId() const = 0;
    virtual std::string GetImplName() const = 0;

protected:
    IProcessor();
    ~IProcessor() override;
};

} // namespace Proc
} // namespace Quenda
