#pragma once

#include "Core/HostApi.h"
#include "Format/PixFmt.h"

#include <string>
#include <vector>

namespace Quenda {
namespace Proc {

// Settings of the colour-space converter, the video processor of class CLASS_ID.
struct QUENDA_HOST_API SettingsColorspaceConverter {
    // The processor class of the converter, for IProcessorFactory::CreateProcessor.
    static const std::string CLASS_ID;

    SettingsColorspaceConverter(const std::vector<PixFmt>& allowedFormats, bool passThrough);

    // What the converter may hand out; it converts into the first of them.
    std::vector<PixFmt> allowedFormats;
    // true: a frame already in one of allowedFormats passes unchanged, without a copy.
    // false: every frame not in the first format is converted into it.
    bool passThrough;
};

} // namespace Proc
} // namespace Quenda
