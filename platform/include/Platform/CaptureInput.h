#pragma once

// Where the capture session reaches FFmpeg's capture input. On Windows this is FFmpeg's own
// "dshow" input and nothing else. Elsewhere the emulated machine answers with an input of its own
// that turns the device string and the dshow options into the emulated devices' streams (raw
// video, MJPEG or H.264 packets, PCM), so the session runs its real FFmpeg path. Called on the session's worker thread.

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>

#if defined(_WIN32)

namespace Platform {

inline const AVInputFormat* FindCaptureInputFormat(const char* name)
{
    return av_find_input_format(name);
}

inline void PrepareCaptureInput(const AVInputFormat*, const std::string&, AVDictionary**)
{
}

} // namespace Platform

#else

#include "Platform/emul/PlatformApi.h"

#include <utility>
#include <vector>

namespace Platform {

// The input format registered under name; "dshow" is answered with the emulated capture input
// (null until avdevice_register_all has run, as for the real input).
KESTRIX_PLATFORM_API const AVInputFormat* FindCaptureInputFormat(const char* name);

// Right before avformat_open_input: for the emulated "dshow" input, resolves url
// ("video=<id>:audio=<id>") and the dshow options in *options against the emulated devices for
// the opening that follows on this thread. A device string or an option they cannot satisfy
// makes that opening fail with AVERROR(EINVAL), the reason in FFmpeg's log, as the real input
// fails its opening. Other formats are left alone.
KESTRIX_PLATFORM_API void PrepareCaptureInput(
    const AVInputFormat* format, const std::string& url, AVDictionary** options);

} // namespace Platform

namespace Emulation {

// What the session last asked of the capture input: the device string and the options as they
// were handed in, in order. For tests; safe from any thread.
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

#endif
