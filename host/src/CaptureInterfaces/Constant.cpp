/*
 * Holds the shared list of allowed pixel formats: YUV420P, then NV12.
 */
#include "CaptureInterfaces/Constant.h"

namespace Quenda {
namespace Kestrix {

const std::vector<Proc::PixFmt> Constant::AllowedPixelFormats = {Proc::PIX_FMT_YUV420P, Proc::PIX_FMT_NV12};

} // namespace Kestrix
} // namespace Quenda
