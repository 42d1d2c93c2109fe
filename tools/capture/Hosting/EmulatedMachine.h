#pragma once

#include <ostream>
#include <string>

namespace Kestrix {
namespace Capture {

// What the tool asks of the emulated machine that stands in for Windows here. Main thread.

// Replaces the machine's devices with the profile's: path (--profile) when given, else the file
// KESTRIX_DEVICE_PROFILE names, else the built-in machine. Throws RunError with the profile
// reader's message (file, place, problem).
void LoadDeviceProfile(const std::string& path);

// The built-in machine's profile, the one used when no other is named.
const std::string& BuiltInProfileText();

// Prints the property sheets opened since the last call (the emulation has no windows: it
// records what a sheet would have shown); false when none opened.
bool PrintPropertyFrames(std::ostream& out);

} // namespace Capture
} // namespace Kestrix
