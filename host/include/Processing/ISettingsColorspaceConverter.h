#pragma once

#include "Core/HostApi.h"
#include "Processing/SettingsColorspaceConverter.h"

namespace Quenda {
namespace Proc {

// The settings side of the colour-space converter; reach it from the converter's
// IVideoProcessor with a dynamic_cast. Same thread as the converter's Process.
class QUENDA_HOST_API ISettingsColorspaceConverter {
public:
    virtual SettingsColorspaceConverter GetSettings() const = 0;
    // Throws ProcessorException for a list without a pixel format.
    virtual void SetSettings(const SettingsColorspaceConverter& settings) = 0;

protected:
    ISettingsColorspaceConverter();
    virtual ~ISettingsColorspaceConverter();
};

} // namespace Proc
} // namespace Quenda
