#pragma once

#include "Interfaces/CaptureUnit.h"
#include "Interfaces/IAudioCaptureSettings.h"
#include "Interfaces/ICaptureDeviceDShow.h"
#include "Interfaces/IVideoCaptureSettingsDShow.h"

#include "CaptureInterfaces/CaptureSessionInitializer.h"

#include <cstdint>

namespace Quenda {
namespace Kestrix {
namespace DShow {

typedef CaptureUnit<ICaptureDeviceDShow, IAudioCaptureSettingsDShow> AudioCaptureUnit;
typedef CaptureUnit<ICaptureDeviceDShow, IVideoCaptureSettingsDShow> VideoCaptureUnit;

// The first pair of units whose device has a bit of type in common and is one of ours, with
// settings of ours of that kind; an empty unit when none qualifies. Throws what the unit throws.
AudioCaptureUnit FindAudioCaptureUnit(const CaptureUnits& units);
VideoCaptureUnit FindVideoCaptureUnit(const CaptureUnits& units);

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
