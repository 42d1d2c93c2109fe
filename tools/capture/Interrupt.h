#pragma once

namespace Kestrix {
namespace Capture {

// Ctrl-C (SIGINT) and SIGTERM only set a flag: the main loop polls it and ends the command
// cleanly, so a recording is finished and stays playable.
void InstallInterruptHandler();
bool WasInterrupted();

} // namespace Capture
} // namespace Kestrix
