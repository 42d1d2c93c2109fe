#pragma once

namespace Kestrix {
namespace Capture {

// How the system tells the tool of Ctrl-C and of a request to end (InterruptSignalsPosix.cpp,
// InterruptSignalsWindows.cpp), for Interrupt.cpp.

// Has onSignal called with SIGINT or SIGTERM on a thread of its own for each press or request,
// never on a thread of the tool's (POSIX: a thread that waits for the signals, blocked on every
// other thread; Windows: the thread the system makes for each console event). Also makes a
// reader that goes away, and a file size limit, errors of the write that meets them instead of
// the end of the process. Called once, before any other thread exists.
void ListenForInterrupts(void (*onSignal)(int signal));

// Ends the process with code now, running no destructor and no exit handler.
[[noreturn]] void ExitProcessNow(int code);

} // namespace Capture
} // namespace Kestrix
