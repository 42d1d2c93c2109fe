#pragma once

// What the session last asked of the emulated capture input, for tests. Linux only.
//
// Threads: any; the input records each request on the thread that opens it.

#include "Platform/emul/PlatformApi.h"

#include <string>
#include <utility>
#include <vector>

namespace Emulation {

// The device string and the options as they were handed in, in order.
struct CaptureInputRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> options;
    // Whether the devices can serve it, and the filter graph of the camera's source ("" for none).
    bool accepted = false;
    std::string graph;
};
KESTRIX_PLATFORM_API CaptureInputRequest LastCaptureInputRequest();
KESTRIX_PLATFORM_API void ClearCaptureInputRequests();

} // namespace Emulation
