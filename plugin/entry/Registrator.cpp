#include "entry/Registrator.h"

// Qt before DirectShow: the SDK's dshow.h pulls in strsafe.h, whose macros poison the sprintf
// names that Qt's headers declare.
#include "DeviceMonitor/DeviceMonitorDShow.h"

#include "CaptureInterfaces/ICaptureSession.h"
#include "CaptureInterfaces/IDeviceListener.h"
#include "CaptureInterfaces/IDeviceMonitor.h"
#include "CaptureSession/CaptureSession.h"
#include "Format/ImplNames.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

namespace Quenda {
namespace Kestrix {
namespace DShow {

boost::intrusive_ptr<IDeviceMonitor> CreateDeviceMonitor(const boost::intrusive_ptr<IDeviceListener>& listener)
{
    return boost::intrusive_ptr<IDeviceMonitor>(new DeviceMonitorDShow(listener));
}

boost::intrusive_ptr<ICaptureSession> CreateCaptureSession(const CaptureSessionInitializer& initializer)
{
    return boost::intrusive_ptr<ICaptureSession>(new CaptureSession(initializer));
}

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda

extern "C" void Registrator(Quenda::Kestrix::IBackendRegistry* registry)
{
    using namespace Quenda::Kestrix;
    avdevice_register_all();
    registry->RegisterDeviceMonitorFactory(Quenda::Proc::ImplNames::DIRECTSHOW, DeviceMonitorFactory(&DShow::CreateDeviceMonitor));
    registry->RegisterCaptureSessionFactory(Quenda::Proc::ImplNames::DIRECTSHOW, CaptureSessionFactory(&DShow::CreateCaptureSession));
}
