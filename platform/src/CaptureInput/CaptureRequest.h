#pragma once

#include "CaptureSource.h"

extern "C" {
#include <libavutil/dict.h>
}

#include <optional>
#include <string>

namespace Emulation {
namespace CaptureSources {

// Why an opening cannot be served; each gives its own line in FFmpeg's log. BeyondEmulation is
// the emulation's own: a format the real input would open that the emulated device cannot make.
enum class RequestError { None, BadDeviceString, UnknownDevice, BadOption, FormatNotOffered, OpenRefused, BeyondEmulation };

struct CaptureRequest {
    std::optional<VideoChoice> video;
    std::optional<AudioChoice> audio;
    RequestError error = RequestError::None;
    // For an option FFmpeg's option parser rejects before the input sees the opening, the
    // parser's code; 0 for the refusals the input makes itself, all AVERROR(EIO).
    int optionParserError = 0;
    // What the log line names: a device string part or an option key.
    std::string subject;
};

// Resolves the device string against the registry and the dshow options against the formats
// the devices offer.
CaptureRequest ResolveCaptureRequest(const std::string& url, const AVDictionary* options);

} // namespace CaptureSources
} // namespace Emulation
