#pragma once

#include "CaptureInterfaces/IDeviceListener.h"
#include "Core/RefCountImpl.h"

#include <boost/intrusive_ptr.hpp>

#include <memory>
#include <mutex>
#include <vector>

namespace Quenda {
namespace Kestrix {

// The host program's device listener: tells its observers whenever the machine adds or removes a
// capture device, on the thread that changed the machine (as a system notification arrives).
//
// Threads: everything from any thread. RemoveObserver waits for a notification pass running on
// another thread, so an observer that has been removed is never called again and may be
// destroyed at once; from inside a pass (same thread) it returns at once.
class QUENDA_HOST_API DeviceListener final : public IDeviceListener {
public:
    static boost::intrusive_ptr<DeviceListener> Create();

    QUENDA_IMPLEMENT_REFCOUNT(refCount)

    void AddObserver(IDeviceListenerObserver* observer) override;
    void RemoveObserver(IDeviceListenerObserver* observer) override;

    // Calls OnDeviceChanged of every observer on the calling thread, in order of registration.
    void SignalDeviceChanged();

private:
    DeviceListener();
    ~DeviceListener() override;

    struct Subscription;

    RefCountImpl refCount;
    std::vector<IDeviceListenerObserver*> observers;
    std::mutex listMutex;
    std::recursive_mutex executionMutex;
    std::unique_ptr<Subscription> subscription;
};

} // namespace Kestrix
} // namespace Quenda
