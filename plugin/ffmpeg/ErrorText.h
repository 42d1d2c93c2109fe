#pragma once

extern "C" {
#include <libavutil/error.h>
}

#include <string>

namespace Quenda {
namespace Proc {

// FFmpeg's text for a negative result code.
inline std::string ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

} // namespace Proc
} // namespace Quenda
