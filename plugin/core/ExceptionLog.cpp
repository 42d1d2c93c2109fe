/*
 * Writes caught exceptions to the error log, falling back to a fixed text when they carry none.
 */
#include "core/ExceptionLog.h"

#include <boost/exception/get_error_info.hpp>
#include <glog/logging.h>

namespace Quenda {
namespace Kestrix {
namespace DShow {

namespace {

const char* const kUnknownError = "Unknown error";

} // namespace

void LogException(const Exception& error)
{
    // Null when no description was attached to the exception.
    const std::string* description = boost::get_error_info<TagDescription>(error);
    LOG(ERROR) << (description != nullptr ? *description : std::string(kUnknownError));
}

void LogException(const std::exception& error)
{
    // Passing the cast reference selects the host overload, so this does not call itself.
    if (const Exception* host = dynamic_cast<const Exception*>(&error)) {
        LogException(*host);
        return;
    }
    const char* text = error.what();
    LOG(ERROR) << (text != nullptr && *text != '\0' ? text : kUnknownError);
}

void LogUnknownException()
{
    LOG(ERROR) << kUnknownError;
}

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
