/*
 * Converts text from UTF-8 to wide strings and back, checking that valid text survives unchanged
 * and that malformed input turns into U+FFFD instead of failing.
 */
#include "Core/StringConversion.h"

#include <gtest/gtest.h>

using Quenda::Core::Utf8FromWstring;
using Quenda::Core::WstringFromUtf8;

namespace {

TEST(StringConversion, RoundTripsAnyText)
{
    for (const std::string text : {"", "USB Camera", "Kamera für Büro", "摄像头 📷", "@device:pnp:\\\\?\\usb#vid_046d"}) {
        EXPECT_EQ(Utf8FromWstring(WstringFromUtf8(text)), text);
    }
}

TEST(StringConversion, MalformedInputBecomesReplacementCharacters)
{
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        std::string utf8;
        std::string expected;
    };
    // One malformed sequence gives one replacement, whatever its length: the four bytes F4 90 80
    // 80 become a single character. The first literal is split because "\xFFb" would be read as
    // one longer hex escape.
    const Case cases[] = {
        {"a\xFF" "b", "a" + replacement + "b"},           // invalid lead byte
        {"a\xC3", "a" + replacement},                     // truncated sequence
        {"\xC0\xAF", replacement},                        // overlong encoding
        {"\xED\xA0\x80", replacement},                    // encoded surrogate
        {"\xF4\x90\x80\x80", replacement},                // beyond U+10FFFF
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8FromWstring(WstringFromUtf8(c.utf8)), c.expected) << c.utf8;

    std::wstring loneSurrogate;
    // Built by a cast because a surrogate can't be written as a universal character name. The x
    // after it must survive.
    loneSurrogate += static_cast<wchar_t>(0xD800);
    loneSurrogate += L'x';
    EXPECT_EQ(Utf8FromWstring(loneSurrogate), replacement + "x");
}

} // namespace
