/*
 * Turns control characters into visible backslash codes in one pass over the bytes; everything
 * else, including other UTF-8 sequences, is copied unchanged.
 */
#include "TextEscape.h"

#include <cstdio>

namespace Kestrix {
namespace Capture {

std::string EscapeText(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because a signed char from 0x80 up would be negative and pass the c < 0x20
        // test below.
        const auto c = static_cast<unsigned char>(text[i]);
        char code[8];
        if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(code, sizeof(code), "\\x%02X", c);
            escaped += code;
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80
            && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080..U+009F in UTF-8; some terminals take U+009B as the escape sequence introducer.
            std::snprintf(code, sizeof(code), "\\u%04X", static_cast<unsigned char>(text[++i]));
            escaped += code;
        } else {
            escaped += text[i];
        }
    }
    return escaped;
}

} // namespace Capture
} // namespace Kestrix
