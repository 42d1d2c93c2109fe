/*
 * Implements the exception bases and the call stack text that can be added to a message.
 */
#include "Core/Exception.h"

#include <boost/exception/get_error_info.hpp>
#include <boost/stacktrace.hpp>

#include <sstream>

namespace Quenda {

Exception::~Exception() noexcept = default;

const char* Exception::what() const noexcept
{
    // The pointer refers to the string held in the exception's attached error info, so it must not
    // outlive the exception.
    if (const std::string* description = boost::get_error_info<TagDescription>(*this))
        return description->c_str();
    return "Quenda::Exception";
}

std::string GetCallStack()
{
    // A maximum depth of size_t(-1) leaves the trace unlimited.
    std::ostringstream text;
    // Skip this function's own frame.
    text << boost::stacktrace::stacktrace(1, static_cast<std::size_t>(-1));
    return text.str();
}

namespace Core {

CoreException::~CoreException() noexcept = default;

MemoryException::MemoryException(const std::string& description, std::uint64_t size)
    : description(description), size(size)
{
}

MemoryException::~MemoryException() noexcept = default;

} // namespace Core
} // namespace Quenda
