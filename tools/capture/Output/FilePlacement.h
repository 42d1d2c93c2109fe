#pragma once

#include <string>

namespace Kestrix {
namespace Capture {

// How a finished temporary file takes its name, and what may be replaced, as each system allows
// (FilePlacementPosix.cpp, FilePlacementWindows.cpp). Names are UTF-8. Each call answers 0 or an
// errno value. Any thread.

// Moves from to to unless something is at to by then, whoever put it there and whenever: a file
// that appears during a recording is never replaced (EEXIST).
int PlaceWithoutReplacing(const std::string& from, const std::string& to);
// Moves from to to, replacing the file there.
int PlaceReplacing(const std::string& from, const std::string& to);
// Whether this user may write the existing file, as opening it for writing would decide (so root
// may replace a read-only file, as ffmpeg run by root overwrites one; a file on a read-only
// system, or one marked immutable, is refused to everybody).
int MayReplace(const std::string& path);
// Gives the open temporary file the permissions of the file it is about to replace, and its
// owner and group where this user may give them.
void TakeOverAttributes(int fd, const std::string& replaced);

} // namespace Capture
} // namespace Kestrix
