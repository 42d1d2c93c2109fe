#pragma once

#include "CaptureInterfaces/IDeviceListener.h"
#include "CaptureInterfaces/IDeviceMonitor.h"
#include "Core/RefCountImpl.h"
#include "Interfaces/ICaptureDeviceDShowObserver.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <boost/intrusive_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Quenda {
namespace Kestrix {
namespace DShow {

// The DirectShow device list handed to the host.
//
// Threads: construction, GetDevices, every changed-device check (the 200 ms timer), the
// OnDeviceAdded/OnDeviceLost notifications and the last Release belong to the constructing
// thread, which runs a Qt event loop and has COM initialised. OnDeviceChanged comes from any
// thread (the host's listener); OnDeviceAcquired/OnDeviceReleased from the threads that start
// capture sessions. Those three only touch the flags under `mutex`; OnDeviceAcquired also reads
// the device list there, which a check changes only with `mutex` held.
//
// The check holds `mutex` while it notifies, and the mutex is not recursive: an observer must not
// make the listener signal, or a session acquire or release a device, synchronously from inside
// OnDeviceAdded/OnDeviceLost on the monitor's thread.
class DeviceMonitorDShow : public QObject,
                           public virtual IDeviceMonitor,
                           protected virtual IDeviceListenerObserver,
                           protected virtual ICaptureDeviceDShowObserver {
    Q_OBJECT
    Q_INTERFACES(Quenda::Kestrix::IDeviceMonitor)

public:
    explicit DeviceMonitorDShow(const boost::intrusive_ptr<IDeviceListener>& listener);
    DeviceMonitorDShow(const DeviceMonitorDShow&) = delete;
    DeviceMonitorDShow& operator=(const DeviceMonitorDShow&) = delete;

    QUENDA_IMPLEMENT_REFCOUNT(refCount)

    std::vector<boost::intrusive_ptr<ICaptureDevice>> GetDevices(std::uint32_t mask) override;
    std::string GetImplName() override;

protected:
    // Unregisters from the listener and from every device still in the list, so neither can
    // call into a dead monitor.
    ~DeviceMonitorDShow() override;

    void OnDeviceChanged() override;
    void OnDeviceAcquired(const ICaptureDevice* device) override;
    void OnDeviceReleased(const ICaptureDevice* device) override;

private:
    // The timer's tick; connected by member pointer, so it is no slot of the meta-object.
    void CheckChangedDevices();

    RefCountImpl refCount;
    std::vector<boost::intrusive_ptr<ICaptureDevice>> devices;
    boost::mutex mutex;
    bool changed;
    std::set<std::string> busy;
    QTimer timer;
    boost::intrusive_ptr<IDeviceListener> listener;
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
