#pragma once

#include <QByteArray>

#include <optional>
#include <string>

namespace Emulation {

// What a scan for repeated keys found. Qt's JSON reader keeps the last of two equal keys in one
// object without a word, so a profile that says "width" twice would quietly mean the second; and
// Qt 5.15 leaks the earlier value when it is an array or an object. The scan therefore runs
// before Qt's reader, on any text: where the text stops being JSON it stops and says so, and
// Qt's reader, which reports the syntax error with its place, has the word.
struct KeyScan {
    // "PATH: duplicate key \"KEY\"" for the first repeated key (PATH as the profile's other
    // errors name places).
    std::optional<std::string> duplicate;
    // Where the text was seen not to be JSON (a close without its open, an unterminated string,
    // an escape without its digits, invalid UTF-8, nesting beyond Qt's limit, text after the top-level value).
    std::optional<int> malformedAt;
};

KeyScan FindDuplicateKey(const QByteArray& text);

// Qt's reader refuses a document nested deeper than this ("too deeply nested document").
constexpr int MAX_JSON_NESTING = 1024;

} // namespace Emulation
