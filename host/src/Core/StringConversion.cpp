/*
 * Converts between UTF-8 and wide strings by way of single code points. Each direction decodes one
 * code point, then hands it to the append helper for the target encoding. Malformed input does not
 * fail: it becomes U+FFFD and conversion goes on. The width of wchar_t decides at compile time
 * whether surrogate pairs are used.
 */
#include "Core/StringConversion.h"

#include <cstdint>

namespace Quenda {
namespace Core {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

bool IsSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// Encodes one code point in one to four bytes, the lead byte carrying the top bits and each later
// byte six more. U+20AC takes three: E2 82 AC.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c > 0x10FFFF || IsSurrogate(c))
        c = REPLACEMENT;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// With a 16-bit wchar_t, a code point above U+FFFF becomes a surrogate pair: U+1F600 less 0x10000
// is 0xF600, giving D83D DE00.
void AppendWide(std::wstring& out, char32_t c)
{
    if constexpr (sizeof(wchar_t) == 2) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (c >> 10));
            out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
            return;
        }
    }
    out += static_cast<wchar_t>(c);
}

} // namespace

std::string Utf8FromWstring(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Going through the unsigned type keeps a narrow signed wchar_t from being sign-extended.
        char32_t c = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(text[i]));
        if constexpr (sizeof(wchar_t) == 2) {
            // A high surrogate without a low one after it stays as it is here, and AppendUtf8
            // replaces it.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
                const char32_t low = static_cast<char16_t>(text[i + 1]);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::wstring WstringFromUtf8(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        int length = 0;
        char32_t c = 0;
        // Smallest code point that needs this length; it exposes overlong forms below.
        char32_t minimum = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
            minimum = 0x10000;
        } else {
            // A stray continuation byte or an impossible lead costs one byte and gives one U+FFFD.
            AppendWide(out, REPLACEMENT);
            ++i;
            continue;
        }
        int taken = 1;
        while (taken < length && i + taken < size && (bytes[i + taken] & 0xC0) == 0x80) {
            c = (c << 6) | (bytes[i + taken] & 0x3F);
            ++taken;
        }
        // C0 80 decodes to 0, below the minimum of 0x80, so it is replaced rather than read as a
        // null character.
        if (taken < length || c < minimum || c > 0x10FFFF || IsSurrogate(c))
            c = REPLACEMENT;
        AppendWide(out, c);
        // Skips only the bytes accepted, so the byte that broke a sequence is read again as a
        // lead: E2 41 gives U+FFFD, then "A".
        i += taken;
    }
    return out;
}

} // namespace Core
} // namespace Quenda
