#pragma once

#include "CaptureRequest.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>

namespace Emulation {
namespace CaptureSources {

// The input format answering for "dshow": never registered (FFmpeg 5.1 has no way to), handed
// straight to avformat_open_input. Its streams come from PacedInput; FFmpeg 5.1's AVInputFormat
// still carries its callbacks in the installed header, which is what makes this possible.
const AVInputFormat& EmulatedInputFormat();

// What the next opening of url on this thread serves, as the seam resolved it from the device
// string and the dshow options; an opening of another url resolves url without options.
void SetPendingRequest(const std::string& url, const CaptureRequest& request);

} // namespace CaptureSources
} // namespace Emulation
