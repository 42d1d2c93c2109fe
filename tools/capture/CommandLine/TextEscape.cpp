#include "CommandLine/TextEscape.h"

#include <cstdio>

namespace Kestrix {
namespace Capture {
namespace {

// The embeddings and overrides U+202A..U+202E and the isolates U+2066..U+2069 (E2 80 AA..AE,
// E2 81 A6..A9 in UTF-8) reorder the text after them: a name could make a line read otherwise
// than it is. The code point when one starts at i, else 0.
unsigned BidiControlAt(const std::string& text, std::size_t i)
{
    if (i + 2 >= text.size() || static_cast<unsigned char>(text[i]) != 0xE2)
        return 0;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    const auto third = static_cast<unsigned char>(text[i + 2]);
    if ((second == 0x80 && third >= 0xAA && third <= 0xAE) || (second == 0x81 && third >= 0xA6 && third <= 0xA9))
        return 0x2000u + ((second & 0x3Fu) << 6) + (third & 0x3Fu);
    return 0;
}

} // namespace

std::string EscapeText(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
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
        } else if (const unsigned bidi = BidiControlAt(text, i)) {
            std::snprintf(code, sizeof(code), "\\u%04X", bidi);
            escaped += code;
            i += 2;
        } else {
            escaped += text[i];
        }
    }
    return escaped;
}

} // namespace Capture
} // namespace Kestrix
