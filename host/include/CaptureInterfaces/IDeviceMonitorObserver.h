#pragma once

#include "Core/HostApi.h"

#include <boost/intrusive_ptr.hpp>

namespace Quenda {
namespace Kestrix {

class ICaptureDevice;

// Implemented by hosts. Called on the monitor's thread during its changed-device check.
class QUENDA_HOST_API IDeviceMonitorObserver {
public:
    virtual ~IDeviceMonitorObserver();
    virtual void OnDeviceAdded(const boost::intrusive_ptr<ICaptureDevice>& device) = 0;
    virtual void OnDeviceLost(const boost::intrusive_ptr<ICaptureDevice>& device) = 0;
};

} // namespace Kestrix
} // namespace Quenda
