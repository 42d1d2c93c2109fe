/*
 * Keeps a table of creator functions by class id and implementation name, and builds processors
 * from it. Public methods take the mutex and then use two lock-free helpers: one turns the default
 * name into a concrete one, the other finds its creator. A lookup for creation runs through both,
 * copies the creator and calls it after the lock is released. The factory handed out by the static
 * entry point already holds the colorspace converter.
 */
#include "ProcessorFactoryImpl.h"

#include "ColorspaceConverter.h"
#include "Format/ImplNames.h"
#include "Processing/ProcessorException.h"
#include "Processing/ProcessorFactory.h"
#include "Processing/SettingsColorspaceConverter.h"

#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>

#include <algorithm>

namespace Quenda {
namespace Proc {

boost::intrusive_ptr<IProcessorFactory> ProcessorFactory::Create()
{
    boost::intrusive_ptr<IProcessorFactory> factory(new ProcessorFactoryImpl());
    // Registered under the default name itself, so it stays the default for this class even if
    // other implementations are added later.
    factory->RegisterProcessor(SettingsColorspaceConverter::CLASS_ID, ImplNames::DEFAULT,
        [](const boost::intrusive_ptr<IRefCountable>&) -> boost::intrusive_ptr<IProcessor> {
            return new ColorspaceConverter(ImplNames::DEFAULT);
        });
    return factory;
}

ProcessorFactoryImpl::~ProcessorFactoryImpl() = default;

std::string ProcessorFactoryImpl::GetName() const
{
    return "host processor factory";
}

std::vector<std::string> ProcessorFactoryImpl::GetClassIds() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> ids;
    for (const auto& entry : classes)
        ids.push_back(entry.first);
    return ids;
}

// Names come in registration order; an unknown class id gives an empty list.
std::vector<std::string> ProcessorFactoryImpl::GetImplNames(const std::string& classId) const
{
    const std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> names;
    const auto found = classes.find(classId);
    if (found != classes.end()) {
        for (const auto& creator : found->second)
            names.push_back(creator.first);
    }
    return names;
}

bool ProcessorFactoryImpl::IsSupported(const std::string& classId, const std::string& implName) const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return FindCreator(classId, ResolveImplName(classId, implName)) != nullptr;
}

bool ProcessorFactoryImpl::RegisterProcessor(
    const std::string& classId, const std::string& implName, ProcessorCreator creator)
{
    // An empty function is refused here, so a stored creator can be called without a further
    // check.
    if (!creator)
        return false;
    const std::lock_guard<std::mutex> lock(mutex);
    Creators& creators = classes[classId];
    const auto same = std::find_if(creators.begin(), creators.end(),
        [&implName](const Creators::value_type& entry) { return entry.first == implName; });
    // Replacing in place keeps the entry's position, which matters because the first entry can
    // serve as the default.
    if (same != creators.end())
        same->second = std::move(creator);
    else
        creators.emplace_back(implName, std::move(creator));
    return true;
}

// The name is matched literally: the default name removes only an entry registered under it, not
// the one it would resolve to.
bool ProcessorFactoryImpl::UnregisterProcessor(const std::string& classId, const std::string& implName)
{
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found = classes.find(classId);
    if (found == classes.end())
        return false;
    Creators& creators = found->second;
    const auto size = creators.size();
    creators.erase(std::remove_if(creators.begin(), creators.end(),
                       [&implName](const Creators::value_type& entry) { return entry.first == implName; }),
        creators.end());
    const bool removed = creators.size() != size;
    // Dropping the emptied class keeps its id out of GetClassIds.
    if (creators.empty())
        classes.erase(found);
    return removed;
}

std::string ProcessorFactoryImpl::GetDefaultImplName(const std::string& classId) const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return ResolveImplName(classId, ImplNames::DEFAULT);
}

boost::intrusive_ptr<IProcessor> ProcessorFactoryImpl::CreateProcessor(
    const std::string& classId, const std::string& implName, const boost::intrusive_ptr<IRefCountable>& context)
{
    // A copy, since the pointer from FindCreator may dangle once the lock is gone and another
    // thread registers or unregisters.
    ProcessorCreator creator;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (const ProcessorCreator* found = FindCreator(classId, ResolveImplName(classId, implName)))
            creator = *found;
    }
    // Called unlocked: a creator may itself ask this factory for processors.
    boost::intrusive_ptr<IProcessor> processor = creator ? creator(context) : nullptr;
    // A missing creator and one that returns null end in the same exception, so callers never
    // receive null.
    if (!processor) {
        ProcessorException error;
        error << TagDescription("No processor " + classId + " of implementation " + implName);
        BOOST_THROW_EXCEPTION(error);
    }
    return processor;
}

// Any name but the default passes through unchecked. With only "a" and then "b" registered, the
// default resolves to "a"; once an entry under the default name exists, that one wins wherever it
// stands.
std::string ProcessorFactoryImpl::ResolveImplName(const std::string& classId, const std::string& implName) const
{
    if (implName != ImplNames::DEFAULT)
        return implName;
    const auto found = classes.find(classId);
    if (found == classes.end() || found->second.empty())
        return std::string();
    for (const auto& creator : found->second) {
        if (creator.first == ImplNames::DEFAULT)
            return creator.first;
    }
    return found->second.front().first;
}

// Exact match only, so callers resolve the default name first.
const ProcessorCreator* ProcessorFactoryImpl::FindCreator(const std::string& classId, const std::string& implName) const
{
    const auto found = classes.find(classId);
    if (found == classes.end())
        return nullptr;
    for (const auto& creator : found->second) {
        if (creator.first == implName)
            return &creator.second;
    }
    return nullptr;
}

} // namespace Proc
} // namespace Quenda
