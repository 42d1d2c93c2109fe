/*
 * Extends the common capture settings with an audio format, returned as an owning pointer.
 */
#pragma once

#include "CaptureInterfaces/ICaptureSettings.h"

#include <boost/intrusive_ptr.hpp>

namespace Quenda {
namespace Proc {
class IFormatCodecAudio;
}
namespace Kestrix {

class QUENDA_HOST_API IAudioCaptureSettings : public virtual ICaptureSettings {
public:
    virtual boost::intrusive_ptr<Proc::IFormatCodecAudio> GetFormat() = 0;

protected:
    IAudioCaptureSettings();
    // Protected, so holders cannot delete through this interface.
    ~IAudioCaptureSettings() override;
};

} // namespace Kestrix
} // namespace Quenda
