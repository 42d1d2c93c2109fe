#pragma once

#include <ostream>
#include <string>

namespace Kestrix {
namespace Capture {

// What the tool asks of the emulated machine that stands in for Windows here. Main thread.

// Replaces the machine's devices with the profile's (the built-in default when path is empty).
// Throws RunError with the profile reader's message (file, place, problem).
void LoadDeviceProfile(const std::string& path);

// Prints the property sheets opened since the last call (the emulation has no windows: it
// records what a sheet would have shown).
void PrintPropertyFrames(std::ostream& out);

} // namespace Capture
} // namespace Kestrix
