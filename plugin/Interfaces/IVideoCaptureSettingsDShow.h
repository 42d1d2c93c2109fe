#pragma once

#include "CaptureInterfaces/IVideoCaptureSettings.h"

namespace Quenda {
namespace Kestrix {
namespace DShow {

// Marks video settings that come from this back-end; the session only accepts these.
class IVideoCaptureSettingsDShow : public virtual IVideoCaptureSettings {
protected:
    ~IVideoCaptureSettingsDShow() override = default;
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
