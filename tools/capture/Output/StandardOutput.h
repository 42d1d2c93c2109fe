#pragma once

namespace Kestrix {
namespace Capture {

// What a command printed reaches standard output only once flushed: a full disk, a closed pipe
// or /dev/full show here, and fail the command. Main thread.

// Flushes standard output; true once anything written to it was lost.
bool StandardOutputFailed();
// The exit code to end with: code, or EXIT_RUN_FAILURE (saying why on stderr) when a command
// that succeeded could not write its output.
int FinishStandardOutput(int code);

} // namespace Capture
} // namespace Kestrix
