#pragma once

#include "Core/HostApi.h"
#include "Format/PixFmt.h"

#include <vector>

namespace Quenda {
namespace Kestrix {

struct QUENDA_HOST_API Constant {
    // The pixel formats the host takes video in, the preferred first: a converter that must
    // convert converts into the first.
    static const std::vector<Proc::PixFmt> AllowedPixelFormats;
};

} // namespace Kestrix
} // namespace Quenda
