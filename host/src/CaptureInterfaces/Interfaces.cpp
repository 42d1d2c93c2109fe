/*
 * Gives the abstract capture interfaces their constructors and destructors, along with the few
 * answers and texts they share. The bodies do no work, as the interfaces hold the contract and
 * implementations hold the state. Two queries return false unless a derived class overrides them,
 * and a lookup turns a settings page type into its name.
 */
#include "CaptureInterfaces/IAudioCaptureSettings.h"
#include "CaptureInterfaces/IBackendRegistry.h"
#include "CaptureInterfaces/ICaptureDevice.h"
#include "CaptureInterfaces/ICaptureSession.h"
#include "CaptureInterfaces/IDeviceListener.h"
#include "CaptureInterfaces/IDeviceMonitor.h"
#include "CaptureInterfaces/IDeviceSystemSettings.h"
#include "CaptureInterfaces/IVideoCaptureSettings.h"

namespace Quenda {
namespace Kestrix {

ICaptureSettings::ICaptureSettings() = default;
ICaptureSettings::~ICaptureSettings() = default;
// False is the strict answer: CaptureUnit then accepts the settings only if the very same object
// is in the device's own list. An override that returns true skips that search.
bool ICaptureSettings::IsDefault() const
{
    return false;
}

IAudioCaptureSettings::IAudioCaptureSettings() = default;
IAudioCaptureSettings::~IAudioCaptureSettings() = default;

// Positional placeholders in the boost::format style: 640 and 480 give "640x480".
const std::string IVideoCaptureSettings::DISPLAY_NAME_FORMAT = "%1%x%2%";
IVideoCaptureSettings::IVideoCaptureSettings() = default;
IVideoCaptureSettings::~IVideoCaptureSettings() = default;

ICaptureDevice::ICaptureDevice() = default;
ICaptureDevice::~ICaptureDevice() = default;
bool ICaptureDevice::IsVirtual()
{
    return false;
}

IDeviceMonitorObserver::~IDeviceMonitorObserver() = default;
IDeviceMonitor::IDeviceMonitor() = default;
IDeviceMonitor::~IDeviceMonitor() = default;

IDeviceListenerObserver::~IDeviceListenerObserver() = default;
IDeviceListener::IDeviceListener() = default;
IDeviceListener::~IDeviceListener() = default;

ICaptureSessionObserver::~ICaptureSessionObserver() = default;
ICaptureSessionObservable::ICaptureSessionObservable() = default;
ICaptureSessionObservable::~ICaptureSessionObservable() = default;
ICaptureSession::ICaptureSession() = default;
ICaptureSession::~ICaptureSession() = default;

IDeviceSystemSettings::IDeviceSystemSettings() = default;
IDeviceSystemSettings::~IDeviceSystemSettings() = default;

// The names are function-local statics, so the returned reference stays valid after the call and
// the first use is thread-safe. A value matching no case leaves the switch and yields "unknown".
const std::string& IDeviceSystemSettings::GetTypeName(SettingsType::Value type)
{
    static const std::string filter = "filter";
    static const std::string pin = "pin";
    static const std::string crossbar = "crossbar";
    static const std::string secondCrossbar = "second crossbar";
    static const std::string tvTuner = "tv-tuner";
    static const std::string unknown = "unknown";
    switch (type) {
    case SettingsType::SETTINGS_TYPE_FILTER:
        return filter;
    case SettingsType::SETTINGS_TYPE_PIN:
        return pin;
    case SettingsType::SETTINGS_TYPE_CROSSBAR:
        return crossbar;
    case SettingsType::SETTINGS_TYPE_SECOND_CROSSBAR:
        return secondCrossbar;
    case SettingsType::SETTINGS_TYPE_TV_TUNER:
        return tvTuner;
    }
    return unknown;
}

IBackendRegistry::~IBackendRegistry() = default;

} // namespace Kestrix
} // namespace Quenda
