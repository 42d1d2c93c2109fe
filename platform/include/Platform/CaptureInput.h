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

namespace Platform {

// The input format registered under name; "dshow" is answered with the emulated capture input
// (null until avdevice_register_all has run, as for the real input).
KESTRIX_PLATFORM_API const AVInputFormat* FindCaptureInputFormat(const char* name);

// Right before avformat_open_input: for the emulated "dshow" input, resolves url
// ("video=<id>:audio=<id>") and the dshow options in *options against the emulated devices for
// the opening that follows on this thread. A device string or an option they cannot satisfy
// makes that opening fail as the real input fails it, the reason in FFmpeg's log: AVERROR(EIO),
// or the option parser's code for a value it cannot take (EINVAL unreadable, ERANGE out of range).
// Other formats are left alone.
KESTRIX_PLATFORM_API void PrepareCaptureInput(
    const AVInputFormat* format, const std::string& url, AVDictionary** options);

} // namespace Platform

#endif
