#pragma once

#include <string>

namespace Kestrix {
namespace Capture {

// `profile --from-system`: the machine's own DirectShow video and audio capture devices written
// as a device profile (docs/device-profile.md) that the emulated machine replays: each device's
// name and display name, its filter's pins (name, id, direction, category, major types) and every
// capability of a pin's IAMStreamConfig (format type, subtype, sizes, intervals, audio ranges, a
// short format block), and how many property pages the filter names. Windows only: elsewhere it
// throws RunError. Main thread; initialises COM for the call. Throws RunError when the system
// device enumerator cannot be created.
std::string SystemProfileText();

} // namespace Capture
} // namespace Kestrix
