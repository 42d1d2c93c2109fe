#pragma once

#include "CaptureSession/CaptureUnits.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>

namespace Quenda {
namespace Kestrix {
namespace DShow {

// What the session tells the dshow input: which devices (the device string) and, unless a
// device is left on its default parameters, which capture format (the options). Worker thread.
class InputOptions {
public:
    InputOptions(const AudioCaptureUnit& audioUnit, const VideoCaptureUnit& videoUnit);

    // "video=<id>", "audio=<id>" or both joined by ":"; empty without a complete unit.
    void BuildInputDeviceString(std::string& out) const;
    // The dshow input format (null when it is not registered) and the options in *options.
    const AVInputFormat* ConfigureInput(AVDictionary** options) const;

    // Whether the input is given no format of the kind, so the device delivers one of its own
    // choosing: the unit is complete and its device offers one settings object of the kind, or
    // its settings are a default copy.
    bool AudioFormatLeftToDevice() const;
    bool VideoFormatLeftToDevice() const;

    // A device's identity as the dshow input accepts it: every ':' becomes '_'.
    static std::string DeviceIdentifier(const std::string& id);

private:
    const AudioCaptureUnit& audioUnit;
    const VideoCaptureUnit& videoUnit;
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
