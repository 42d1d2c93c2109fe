#pragma once

#include "Core/Exception.h"

namespace Quenda {
namespace Proc {

// Errors of the processing layer.
class ProcException : public virtual Exception {
};

// An input or a decoder could not be opened or read.
class ParserException : public virtual ProcException {
};

} // namespace Proc
} // namespace Quenda
