#pragma once

// Where the capture session reaches FFmpeg's capture input. On Windows this is FFmpeg's own
// "dshow" input and nothing else. Elsewhere the emulated machine answers with FFmpeg's "lavfi"
// device and turns the device string and the dshow options into a source graph of the emulated
// devices, so the session runs its real FFmpeg path. Called on the session's worker thread.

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

// The input format registered under name; "dshow" is answered with "lavfi" (null until
// avdevice_register_all has run, as for the real input).
KESTRIX_PLATFORM_API const AVInputFormat* FindCaptureInputFormat(const char* name);

// Right before avformat_open_input: for the emulated "dshow" input, sets the "graph" option from
// url ("video=<id>:audio=<id>") and the dshow options in *options. A device string or an option
// the emulated devices cannot satisfy gives a graph that FFmpeg refuses to open, with the reason
// in FFmpeg's log, as the real input fails its opening. Other formats are left alone.
KESTRIX_PLATFORM_API void PrepareCaptureInput(
    const AVInputFormat* format, const std::string& url, AVDictionary** options);

} // namespace Platform

namespace Emulation {

// What the session last asked of the capture input: the device string and the options as they
// were handed in, in order. For tests; safe from any thread.
struct CaptureInputRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> options;
    // The graph the input was given ("" when the request was refused before building one).
    std::string graph;
};
KESTRIX_PLATFORM_API CaptureInputRequest LastCaptureInputRequest();
KESTRIX_PLATFORM_API void ClearCaptureInputRequests();

} // namespace Emulation

#endif
