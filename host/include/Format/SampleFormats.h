#pragma once

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace Quenda {
namespace Proc {

// Audio sample formats; the values are FFmpeg's, so a decoder's format converts by a cast.
enum SampleFormats : int {
    SAMPLE_FMT_NONE = AV_SAMPLE_FMT_NONE,
    SAMPLE_FMT_U8 = AV_SAMPLE_FMT_U8,
    SAMPLE_FMT_S16 = AV_SAMPLE_FMT_S16,
    SAMPLE_FMT_S32 = AV_SAMPLE_FMT_S32,
    SAMPLE_FMT_FLT = AV_SAMPLE_FMT_FLT,
    SAMPLE_FMT_DBL = AV_SAMPLE_FMT_DBL,
    SAMPLE_FMT_U8P = AV_SAMPLE_FMT_U8P,
    SAMPLE_FMT_S16P = AV_SAMPLE_FMT_S16P,
    SAMPLE_FMT_S32P = AV_SAMPLE_FMT_S32P,
    SAMPLE_FMT_FLTP = AV_SAMPLE_FMT_FLTP,
    SAMPLE_FMT_DBLP = AV_SAMPLE_FMT_DBLP,
    SAMPLE_FMT_S64 = AV_SAMPLE_FMT_S64,
    SAMPLE_FMT_S64P = AV_SAMPLE_FMT_S64P,
};

} // namespace Proc
} // namespace Quenda
