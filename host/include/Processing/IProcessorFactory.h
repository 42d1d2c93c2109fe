#pragma once

#include "Core/HostApi.h"
#include "Core/IRefCountable.h"
#include "Processing/IProcessor.h"

#include <boost/intrusive_ptr.hpp>

#include <functional>
#include <string>
#include <vector>

namespace Quenda {
namespace Proc {

// Makes a processor; context is what CreateProcessor was given (often empty).
typedef std::function<boost::intrusive_ptr<IProcessor>(const boost::intrusive_ptr<IRefCountable>& context)>
    ProcessorCreator;

// The host's maker of processors by class identifier and implementation name. Any thread.
class QUENDA_HOST_API IProcessorFactory : public virtual IRefCountable {
public:
    virtual std::string GetName() const = 0;
    virtual std::vector<std::string> GetClassIds() const = 0;
    // In registration order.
    virtual std::vector<std::string> GetImplNames(const std::string& classId) const = 0;
    virtual bool IsSupported(const std::string& classId, const std::string& implName) const = 0;
    // Replaces an earlier creator of the same class and name; false for an empty creator.
    virtual bool RegisterProcessor(
        const std::string& classId, const std::string& implName, ProcessorCreator creator) = 0;
    virtual bool UnregisterProcessor(const std::string& classId, const std::string& implName) = 0;
    // The implementation ImplNames::DEFAULT stands for: the one registered under that name,
    // else the first registered; empty when the class has none.
    virtual std::string GetDefaultImplName(const std::string& classId) const = 0;
    // A new processor. Throws ProcessorException when nothing is registered for the pair.
    virtual boost::intrusive_ptr<IProcessor> CreateProcessor(const std::string& classId,
        const std::string& implName, const boost::intrusive_ptr<IRefCountable>& context) = 0;

protected:
    IProcessorFactory();
    ~IProcessorFactory() override;
};

} // namespace Proc
} // namespace Quenda
