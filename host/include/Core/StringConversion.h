#pragma once

#include "Core/HostApi.h"

#include <string>

namespace Quenda {
namespace Core {

// UTF-16 (wchar_t of 2 bytes) or UTF-32 (4 bytes) to UTF-8 and back. Malformed input
// becomes U+FFFD replacement characters; neither function throws on bad text.
QUENDA_HOST_API std::string Utf8FromWstring(const std::wstring& text);
QUENDA_HOST_API std::wstring WstringFromUtf8(const std::string& text);

} // namespace Core
} // namespace Quenda
