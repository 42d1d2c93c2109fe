#pragma once

#include "CaptureInterfaces/ICaptureDevice.h"
#include "CaptureInterfaces/IDeviceMonitorObserver.h"
#include "Core/EventHandlerList.h"
#include "Core/IRefCountable.h"

#include <QtCore/QObject>
#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Quenda {
namespace Kestrix {

// The device list of one back-end. Lives on the thread that created it (which runs a Qt event
// loop); GetDevices and the last Release belong to that thread. Observers from any thread.
class QUENDA_HOST_API IDeviceMonitor
    : public virtual IRefCountable,
      public Core::EventHandlerList<IDeviceMonitorObserver, Core::SyncExecutePolicy> {
public:
    virtual std::vector<boost::intrusive_ptr<ICaptureDevice>> GetDevices(std::uint32_t mask) = 0;
    virtual std::string GetImplName() = 0;

protected:
    IDeviceMonitor();
    ~IDeviceMonitor() override;
};

} // namespace Kestrix
} // namespace Quenda

Q_DECLARE_INTERFACE(Quenda::Kestrix::IDeviceMonitor, "IDeviceMonitor")
