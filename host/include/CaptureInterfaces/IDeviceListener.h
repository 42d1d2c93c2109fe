#pragma once

#include "Core/EventPublisher.h"
#include "Core/IRefCountable.h"

namespace Quenda {
namespace Kestrix {

// Told that the machine's devices may have changed. Called from any thread.
class QUENDA_HOST_API IDeviceListenerObserver {
public:
    virtual void OnDeviceChanged() = 0;
    virtual ~IDeviceListenerObserver();
};

// The host's source of device-change signals. Its observer publisher is its first base.
class QUENDA_HOST_API IDeviceListener : public Core::EventPublisher<IDeviceListenerObserver>,
                                        public virtual IRefCountable {
protected:
    IDeviceListener();
    ~IDeviceListener() override;
};

} // namespace Kestrix
} // namespace Quenda
