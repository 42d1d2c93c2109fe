/*
 * Raises a logic error whose text carries the call stack taken at the time of the call.
 */
#include "core/Raise.h"

namespace Quenda {
namespace Kestrix {
namespace DShow {

void RaiseLogicError(const std::string& message, const boost::source_location& location)
{
    const std::logic_error plain(message);
    boost::throw_exception(std::logic_error(std::string(plain.what()) + "\n" + GetCallStack()), location);
}

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
