/*
 * Lists the system settings a device offers, or opens the one kind that --show names. The settings
 * come from a capture session, so the code first gathers the device's formats into units and
 * creates a session from them. Without --show each entry becomes a line of kind, tab and display
 * name.
 */
#include "CommandLine/TextEscape.h"
#include "CommandLine/ToolError.h"
#include "Commands/Commands.h"
#include "Hosting/DeviceSelection.h"
#include "Hosting/EmulatedMachine.h"
#include "Hosting/PluginHost.h"

#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/IDeviceSystemSettings.h"

#include <iostream>

namespace Kestrix {
namespace Capture {

using namespace Quenda::Kestrix;

int RunSettings(PluginHost& host, const Options& options)
{
    const auto devices = host.Monitor()->GetDevices(0xFFFFFFFFu);
    const auto device = SelectDevice(devices, options.device, 0);
    CaptureUnits units;
    // The first format of each kind is enough to build a session. A device without audio formats
    // gives just a video unit, and the other way round.
    for (const std::uint32_t kind : {CaptureType::CAPTURE_TYPE_VIDEO, CaptureType::CAPTURE_TYPE_AUDIO}) {
        const auto settings = device->GetSettings(kind);
        if (!settings.empty())
            units.emplace_back(device, settings.front());
    }
    if (units.empty())
        throw RunError("device \"" + EscapeText(device->GetName()) + "\" offers no capture format");
    const auto session = host.CreateSession(units);
    const auto all = session->GetSystemSettings();

    if (!options.show) {
        if (all.empty())
            std::cout << "\"" << EscapeText(device->GetName()) << "\" has no system settings.\n";
        for (const auto& settings : all)
            std::cout << IDeviceSystemSettings::GetTypeName(settings->GetSettingsType()) << "\t"
                      << EscapeText(settings->GetDisplayName()) << "\n";
        return 0;
    }
    std::string kinds;
    for (const auto& settings : all) {
        const std::string& kind = IDeviceSystemSettings::GetTypeName(settings->GetSettingsType());
        // The first entry of the kind wins. Show must come before PrintPropertyFrames, whose false
        // result is reported as settings that could not be opened.
        if (kind == *options.show) {
            settings->Show();
            if (!PrintPropertyFrames(std::cout))
                throw RunError("the " + kind + " settings of \"" + EscapeText(device->GetName()) + "\" could not be opened");
            return 0;
        }
        // Collects the kinds passed over, separated by commas, so that the error below can list
        // the valid choices.
        kinds += (kinds.empty() ? "" : ", ") + kind;
    }
    throw RunError("\"" + EscapeText(device->GetName()) + "\" has no system settings of kind \"" + EscapeText(*options.show) + "\" ("
        + (kinds.empty() ? "it has none" : "it has " + kinds) + ")");
}

} // namespace Capture
} // namespace Kestrix
