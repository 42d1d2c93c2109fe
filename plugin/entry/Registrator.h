#pragma once

#include "CaptureInterfaces/IBackendRegistry.h"

#if defined(_WIN32)
#define KESTRIX_PLUGIN_EXPORT __declspec(dllexport)
#else
#define KESTRIX_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

// The plug-in's one exported symbol. The host calls it once after loading the library.
extern "C" KESTRIX_PLUGIN_EXPORT void Registrator(Quenda::Kestrix::IBackendRegistry* registry);

namespace Quenda {
namespace Kestrix {
namespace DShow {

boost::intrusive_ptr<IDeviceMonitor> CreateDeviceMonitor(const boost::intrusive_ptr<IDeviceListener>& listener);
boost::intrusive_ptr<ICaptureSession> CreateCaptureSession(const CaptureSessionInitializer& initializer);

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
