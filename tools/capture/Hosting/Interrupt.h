#pragma once

#include <functional>
#include <string>

namespace Kestrix {
namespace Capture {

// Ctrl-C (SIGINT) and SIGTERM are taken on a thread of their own, never in a signal handler, so
// that a press can do real work (stop a session that is still starting) while the main thread
// is blocked in the plug-in.
//
// The first press sets the flag the commands poll, so a recording is finished and stays
// playable; while a start-up action is set, it runs that action instead and then exits. A
// second press exits at once with 128 plus the signal's number (130 for Ctrl-C), keeping the
// unfinished file the tool is writing (it plays up to its last complete cluster) and saying
// where it is.

// Call first in main, before any other thread exists: the signals are blocked in every thread
// started afterwards.
void InstallInterruptHandler();
bool WasInterrupted();
// 128 plus the number of the first signal taken; 0 before any.
int InterruptExitCode();

// Main thread. While set, the first press runs the action on a thread of its own and exits
// with InterruptExitCode() once it returns. Clearing it waits for good when an action began
// (which ends the process), so that the command never goes on past a press it did not see.
void SetStartupInterruptAction(std::function<void()> action);
void ClearStartupInterruptAction();

// The unfinished file a second press names as kept (empty: none). Any thread. Call it with
// empty before renaming or removing that file: once a second press began it never returns.
void SetUnfinishedFile(const std::string& path);

} // namespace Capture
} // namespace Kestrix
