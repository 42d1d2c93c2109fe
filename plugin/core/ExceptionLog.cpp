#include "core/ExceptionLog.h"

#include <boost/exception/get_error_info.hpp>
#include <glog/logging.h>

namespace Quenda {
namespace Kestrix {
namespace DShow {

void LogException(const Exception& error)
{
    const std::string* description = boost::get_error_info<TagDescription>(error);
    LOG(ERROR) << (description != nullptr ? *description : std::string("Unknown error"));
}

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
