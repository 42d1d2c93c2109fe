#pragma once

#include "CommandLine/Options.h"

namespace Kestrix {
namespace Capture {

class PluginHost;

// Each command runs on the main thread with the Qt event loop available and returns the exit
// code; failures are thrown as RunError.
int RunDevices(PluginHost& host, const Options& options);
int RunWatch(PluginHost& host, const Options& options);
int RunRecord(PluginHost& host, const Options& options);
int RunSnapshot(PluginHost& host, const Options& options);
int RunSettings(PluginHost& host, const Options& options);

} // namespace Capture
} // namespace Kestrix
