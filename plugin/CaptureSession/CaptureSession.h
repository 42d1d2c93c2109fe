#pragma once

#include "CaptureInterfaces/CaptureSessionInitializer.h"
#include "CaptureInterfaces/ICaptureSession.h"
#include "CaptureSession/CaptureWorker.h"
#include "CaptureSession/SessionLimits.h"
#include "CaptureSession/SystemSettings/SystemSettingsProvider.h"
#include "Core/RefCountImpl.h"

#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace Quenda {
namespace Kestrix {
namespace DShow {

// One capture from at most one video and one audio device. Start and Stop from host threads
// (Start once); observers are told of the start-up on Start's thread and of the stop on Stop's.
// All FFmpeg work runs on the session's worker thread. The session does not stop itself when
// released; its owner calls Stop first.
class CaptureSession : public virtual ICaptureSession {
public:
    // Throws std::logic_error "Incompatible device and settings" when a chosen settings object
    // belongs to another device.
    explicit CaptureSession(const CaptureSessionInitializer& initializer, const SessionLimits& limits = SessionLimits());
    ~CaptureSession() override;

    QUENDA_IMPLEMENT_REFCOUNT(refCount)

    std::string GetImplName() const override;
    void Start(ICaptureSessionObserver* observer) override;
    void Stop() override;
    std::vector<boost::intrusive_ptr<IDeviceSystemSettings>> GetSystemSettings() override;

private:
    void TryStart();
    bool WaitForStartUp();
    void Close();
    // Waits up to a second for the worker to end; true when it has (or never started).
    bool JoinWorker();
    void InterruptWorker();

    RefCountImpl refCount;
    const SessionLimits limits;
    // Declared first of the two so that it goes after the worker's share of the converter and
    // the clock.
    std::unique_ptr<SystemSettingsProvider> systemSettings;
    std::shared_ptr<CaptureWorker> worker;
    boost::mutex startMutex;
    boost::mutex threadMutex;
    boost::thread thread;
    std::atomic<bool> startCalled{false};
    std::atomic<bool> stopCalled{false};
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
