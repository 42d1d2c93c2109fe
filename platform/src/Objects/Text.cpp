/*
 * Converts UTF-8 to wide text through QString and, for COM callers, copies it into task memory
 * with room for the terminator.
 */
#include "Objects/Text.h"

#include <QString>

#include <cwchar>

namespace Emulation {

std::wstring WideFromUtf8(const std::string& text)
{
    return QString::fromStdString(text).toStdWString();
}

LPOLESTR TaskStringFromUtf8(const std::string& text)
{
    const std::wstring wide = WideFromUtf8(text);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
    if (copy) {
        std::wmemcpy(copy, wide.c_str(), wide.size());
        copy[wide.size()] = L'\0';
    }
    return copy;
}

} // namespace Emulation
