#pragma once

#include "Core/Exception.h"

#include <exception>

namespace Quenda {
namespace Kestrix {
namespace DShow {

// ERROR log of a caught host exception: its description, or "Unknown error" without one.
void LogException(const Exception& error);
// The same line for any other exception: a host exception as above, else its what() text, or
// "Unknown error" when that is empty. For handlers that must not let anything escape.
void LogException(const std::exception& error);
// The same for an exception that is no std::exception.
void LogUnknownException();

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
