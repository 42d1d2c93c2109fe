/*
 * Declares the reference-counted processor factory, whose registrations are shared between threads
 * behind one mutex. Lookups and changes go through the public methods, which lock and then rely on
 * private helpers that expect the lock to be held.
 */
#pragma once

#include "Core/RefCountImpl.h"
#include "Processing/IProcessorFactory.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Quenda {
namespace Proc {

class ProcessorFactoryImpl final : public virtual IProcessorFactory {
public:
    QUENDA_IMPLEMENT_REFCOUNT(refCount)

    std::string GetName() const override;
    std::vector<std::string> GetClassIds() const override;
    std::vector<std::string> GetImplNames(const std::string& classId) const override;
    bool IsSupported(const std::string& classId, const std::string& implName) const override;
    bool RegisterProcessor(const std::string& classId, const std::string& implName, ProcessorCreator creator) override;
    bool UnregisterProcessor(const std::string& classId, const std::string& implName) override;
    std::string GetDefaultImplName(const std::string& classId) const override;
    boost::intrusive_ptr<IProcessor> CreateProcessor(const std::string& classId, const std::string& implName,
        const boost::intrusive_ptr<IRefCountable>& context) override;

private:
    // Private, so the object cannot live on the stack or be deleted from outside.
    ~ProcessorFactoryImpl() override;
    // A vector rather than a map, because registration order decides the fallback default.
    typedef std::vector<std::pair<std::string, ProcessorCreator>> Creators;
    // Under mutex.
    std::string ResolveImplName(const std::string& classId, const std::string& implName) const;
    // The pointer leads into classes and is good only while the mutex stays held.
    const ProcessorCreator* FindCreator(const std::string& classId, const std::string& implName) const;

    RefCountImpl refCount;
    // Not recursive: a public method must not call another while holding it.
    mutable std::mutex mutex;
    std::map<std::string, Creators> classes;
};

} // namespace Proc
} // namespace Quenda
