#pragma once

#include "CaptureInterfaces/ICaptureDevice.h"
#include "Core/EventHandlerList.h"
#include "Interfaces/ICaptureDeviceDShowObserver.h"

namespace Quenda {
namespace Kestrix {
namespace DShow {

class Moniker;

// A DirectShow capture device. Getters from any thread (the device is immutable once built);
// sessions publish their start-up on the device's observer list from the thread that starts them.
class ICaptureDeviceDShow
    : public virtual ICaptureDevice,
      public virtual IRefCountable,
      public virtual Core::EventHandlerList<ICaptureDeviceDShowObserver, Core::SyncExecutePolicy> {
public:
    // The moniker the device was found by; the filter is bound from it again when needed.
    virtual const Moniker& GetMoniker() const = 0;

protected:
    ~ICaptureDeviceDShow() override = default;
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
