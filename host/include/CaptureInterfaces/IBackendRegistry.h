#pragma once

#include "CaptureInterfaces/CaptureSessionInitializer.h"
#include "Core/HostApi.h"

#include <boost/intrusive_ptr.hpp>

#include <functional>
#include <string>

namespace Quenda {
namespace Kestrix {

class ICaptureSession;
class IDeviceListener;
class IDeviceMonitor;

typedef std::function<boost::intrusive_ptr<IDeviceMonitor>(const boost::intrusive_ptr<IDeviceListener>&)>
    DeviceMonitorFactory;
typedef std::function<boost::intrusive_ptr<ICaptureSession>(const CaptureSessionInitializer&)>
    CaptureSessionFactory;

// Where back-end plug-ins leave their factories, by implementation name.
class QUENDA_HOST_API IBackendRegistry {
public:
    // Empty functions when nothing is registered under the name; the latest registration wins.
    virtual DeviceMonitorFactory GetDeviceMonitorFactory(const std::string& implName) const = 0;
    virtual CaptureSessionFactory GetCaptureSessionFactory(const std::string& implName) const = 0;
    virtual bool RegisterDeviceMonitorFactory(const std::string& implName, DeviceMonitorFactory factory) = 0;
    virtual bool RegisterCaptureSessionFactory(const std::string& implName, CaptureSessionFactory factory) = 0;

protected:
    virtual ~IBackendRegistry();
};

// Signature of a plug-in's exported entry.
typedef void (*RegistratorFunction)(IBackendRegistry* registry);

} // namespace Kestrix
} // namespace Quenda
