#include "Format/FormatException.h"

namespace Quenda {
namespace Proc {

FormatException::~FormatException() noexcept = default;

} // namespace Proc
} // namespace Quenda
