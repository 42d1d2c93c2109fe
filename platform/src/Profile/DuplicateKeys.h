#pragma once

#include <QByteArray>

#include <optional>
#include <string>

namespace Emulation {

// Qt's JSON reader keeps the last of two equal keys in one object without a word, so a profile
// that says "width" twice would quietly mean the second. text must already have parsed as JSON.
// Returns "PATH: duplicate key \"KEY\"" for the first repeated key (PATH as the profile's other
// errors name places), or nothing.
std::optional<std::string> FindDuplicateKey(const QByteArray& text);

} // namespace Emulation
