#pragma once

#include "Platform/Com.h"

#include <string>

namespace Emulation {

// Device texts are UTF-8; COM hands them out wide.
std::wstring WideFromUtf8(const std::string& text);
// A NUL-terminated copy in task memory (for GetDisplayName, QueryId); null when out of memory.
LPOLESTR TaskStringFromUtf8(const std::string& text);

} // namespace Emulation
