#pragma once

namespace Kestrix {
namespace Capture {

// The whole tool: the signal handler, the Qt application, the command line and the command it
// names, with every failure turned into its exit code. Called once, from main, on the main
// thread before any other thread exists. The caller flushes standard output.
int RunTool(int argc, char** argv);

} // namespace Capture
} // namespace Kestrix
