#pragma once

#include "CaptureInterfaces/ICaptureSessionObserver.h"
#include "Core/EventHandlerList.h"
#include "Core/IRefCountable.h"

#include <boost/intrusive_ptr.hpp>

#include <string>
#include <vector>

namespace Quenda {
namespace Kestrix {

class IDeviceSystemSettings;

class QUENDA_HOST_API ICaptureSessionObservable
    : public Core::EventHandlerList<ICaptureSessionObserver, Core::SyncExecutePolicy> {
public:
    virtual std::string GetImplName() const = 0;

protected:
    ICaptureSessionObservable();
    ~ICaptureSessionObservable() override;
};

// One capture from a video and/or an audio device. Start and Stop from host threads; Start
// once per session. The session does not stop itself when released.
class QUENDA_HOST_API ICaptureSession : public virtual IRefCountable,
                                        public virtual ICaptureSessionObservable {
public:
    virtual void Start(ICaptureSessionObserver* observer) = 0;
    virtual void Stop() = 0;
    virtual std::vector<boost::intrusive_ptr<IDeviceSystemSettings>> GetSystemSettings() = 0;

protected:
    ICaptureSession();
    ~ICaptureSession() override;
};

} // namespace Kestrix
} // namespace Quenda
