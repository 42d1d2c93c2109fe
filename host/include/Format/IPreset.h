/*
 * Gives the audio and video stream types as shared strings, compared by value.
 */
#pragma once

#include "Core/HostApi.h"

#include <string>

namespace Quenda {
namespace Proc {

struct QUENDA_HOST_API IPreset {
    static const std::string STREAM_TYPE_AUDIO;
    static const std::string STREAM_TYPE_VIDEO;
};

} // namespace Proc
} // namespace Quenda
