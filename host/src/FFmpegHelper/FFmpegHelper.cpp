#include "FFmpegHelper/FFmpegHelper.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
}

namespace Quenda {
namespace Proc {

std::string GetErrorDescriptionFFMPEG(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // av_strerror writes a generic text itself when it knows no better.
    av_strerror(error, text, sizeof(text));
    return text;
}

std::string GetMediaTypeName(AVMediaType type)
{
    const char* name = av_get_media_type_string(type);
    return name ? name : "unknown";
}

std::string CodecIDToTextID(AVCodecID codecId)
{
    return avcodec_get_name(codecId);
}

} // namespace Proc
} // namespace Quenda
