#pragma once

namespace Quenda {
namespace Kestrix {

class ICaptureDevice;

namespace DShow {

// Told by a capture session when its start-up on a device begins and ends, on the thread that
// starts the session. Never deleted through this interface.
class ICaptureDeviceDShowObserver {
public:
    virtual void OnDeviceAcquired(const ICaptureDevice* device) = 0;
    virtual void OnDeviceReleased(const ICaptureDevice* device) = 0;

protected:
    ~ICaptureDeviceDShowObserver() = default;
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
