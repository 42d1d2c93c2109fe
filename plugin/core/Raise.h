#pragma once

#include "Core/Exception.h"

#include <boost/assert/source_location.hpp>
#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>

#include <stdexcept>
#include <string>

// Every throw of the plug-in goes through these, so that the handler can log where an error came
// from: the throw location and the call stack at the throw travel with the exception, which is
// clonable.

namespace Quenda {
namespace Kestrix {
namespace DShow {

template <class HostException>
[[noreturn]] void RaiseHostException(HostException exception, const std::string& description,
    const boost::source_location& location)
{
    exception << TagDescription(description) << TagCallStack(GetCallStack());
    boost::throw_exception(exception, location);
}

template <class HostException>
[[noreturn]] void RaiseHostException(HostException exception, const std::string& filename,
    const std::string& description, const boost::source_location& location)
{
    exception << TagFilename(filename);
    RaiseHostException(exception, description, location);
}

// what() is the message, "\n", then the call stack. Still caught as std::logic_error.
[[noreturn]] void RaiseLogicError(const std::string& message, const boost::source_location& location);

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda

#define KESTRIX_RAISE(exception, description)                                                      \
    ::Quenda::Kestrix::DShow::RaiseHostException((exception), (description), BOOST_CURRENT_LOCATION)
#define KESTRIX_RAISE_FILE(exception, filename, description)                                       \
    ::Quenda::Kestrix::DShow::RaiseHostException(                                                  \
        (exception), (filename), (description), BOOST_CURRENT_LOCATION)
#define KESTRIX_RAISE_LOGIC(message) ::Quenda::Kestrix::DShow::RaiseLogicError((message), BOOST_CURRENT_LOCATION)
