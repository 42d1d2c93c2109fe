#pragma once

#include <string>

namespace Kestrix {
namespace Capture {

// A device's name or id, or a file's name, as text output shows it: control characters (C0,
// DEL, C1) written as \n, \t, \xNN or \u0085, and the bidirectional embeddings, overrides and
// isolates as \u202E and the like, so that a name with a newline, an escape sequence or a
// reordering cannot forge a line of output or drive the terminal. Everything else, backslashes of
// Windows ids included, stays.
std::string EscapeText(const std::string& text);

} // namespace Capture
} // namespace Kestrix
