#pragma once

#include "CaptureInterfaces/ICaptureDevice.h"
#include "CaptureInterfaces/ICaptureSettings.h"
#include "Core/Exception.h"

#include <boost/assert/source_location.hpp>
#include <boost/intrusive_ptr.hpp>
#include <boost/throw_exception.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace Quenda {
namespace Kestrix {

// A device with the settings object (capture format) chosen for it. Only a complete unit (both
// set) takes part in a capture. Built once, read from any thread afterwards.
template <class Device, class Settings>
struct CaptureUnit {
    CaptureUnit() = default;

    // Throws std::logic_error "Incompatible device and settings" (with the call stack after a
    // line feed) when settings is neither a default copy nor one of the device's own objects.
    CaptureUnit(const boost::intrusive_ptr<Device>& chosenDevice, const boost::intrusive_ptr<Settings>& chosenSettings)
        : device(chosenDevice)
        , settings(chosenSettings)
    {
        if (!device || !settings)
            return;
        const ICaptureSettings* const chosen = settings.get();
        const std::vector<boost::intrusive_ptr<ICaptureSettings>> offered =
            device->GetSettings(settings->GetType());
        if (chosen->IsDefault())
            return;
        for (const boost::intrusive_ptr<ICaptureSettings>& entry : offered)
            if (entry.get() == chosen)
                return;
        const std::logic_error plain("Incompatible device and settings");
        boost::throw_exception(std::logic_error(std::string(plain.what()) + "\n" + GetCallStack()), BOOST_CURRENT_LOCATION);
    }

    bool IsComplete() const { return device && settings; }

    boost::intrusive_ptr<Device> device;
    boost::intrusive_ptr<Settings> settings;
};

} // namespace Kestrix
} // namespace Quenda
