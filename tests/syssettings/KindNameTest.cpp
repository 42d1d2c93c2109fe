/*
 * Checks that captions take their kind names from the host's GetTypeName while log lines keep the
 * plug-in's own wording. The program defines GetTypeName itself, with names that differ from those
 * in the log. The test then builds a provider for one emulated camera and compares both outputs.
 * The machine is reset before and after, with COM initialised throughout.
 */
#include "MachineFixture.h"
#include "LogCapture.h"

#include "CaptureDevices/CaptureDevice.h"
#include "CaptureInterfaces/IDeviceSystemSettings.h"
#include "CaptureSession/SystemSettings/SystemSettingsProvider.h"
#include "Core/CoInitializer.h"
#include "Emulation/DeviceBuilders.h"
#include "Emulation/Machine.h"
#include "SafeTypes/DShowMoniker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Quenda;
using namespace Quenda::Kestrix;
using namespace Quenda::Kestrix::DShow;

// This suite's host names the kinds its own way: its definition takes the place of the host
// library's for everything linked into this program, the plug-in's objects included.
const std::string& IDeviceSystemSettings::GetTypeName(SettingsType::Value type)
{
    // The function returns a reference, so the names are statics that outlive the call.
    static const std::string filter = "Capture Filter";
    static const std::string crossbar = "Video Crossbar";
    static const std::string secondCrossbar = "Audio Crossbar";
    static const std::string tvTuner = "TV Tuner";
    static const std::string other = "Other";
    switch (type) {
    case SettingsType::SETTINGS_TYPE_FILTER:
        return filter;
    case SettingsType::SETTINGS_TYPE_CROSSBAR:
        return crossbar;
    case SettingsType::SETTINGS_TYPE_SECOND_CROSSBAR:
        return secondCrossbar;
    case SettingsType::SETTINGS_TYPE_TV_TUNER:
        return tvTuner;
    // A pin has no name of its own here and shares "Other" with a value outside the listed kinds.
    case SettingsType::SETTINGS_TYPE_PIN:
        break;
    }
    return other;
}

namespace {

// The log lines are the plug-in's own; only the captions carry the host's names.
TEST(KindNames, LogLinesUseThePluginsNamesAndCaptionsTheHosts)
{
    Core::CoInitializer com;
    Emulation::Machine::Instance().Reset();
    auto camera = Emulation::MakeCamera("Cam", "@device:pnp:cam");
    camera.filterPages = Emulation::PropertyPages{false, 2};
    camera.crossbar = Emulation::UpstreamFilter{Emulation::PropertyPages{false, 1}};
    camera.tvTuner = Emulation::UpstreamFilter{Emulation::PropertyPages{false, 1}};
    // No second crossbar is set, hence three captions below but four searches in the log.
    Emulation::Machine::Instance().AddDevice(camera);
    {
        const std::vector<Moniker> monikers = TestSupport::AllMonikers();
        ASSERT_EQ(monikers.size(), 1u);
        // Capturing starts before the provider is built, so lines logged during its construction
        // are kept too.
        TestSupport::LogCapture log(30);
        const SystemSettingsProvider provider(nullptr, CaptureDevice::Create(monikers[0]));

        std::vector<std::string> captions;
        for (const auto& settings : provider.GetSettings())
            captions.push_back(settings->GetDisplayName());
        EXPECT_EQ(captions, (std::vector<std::string>{"Cam Capture Filter", "Cam Video Crossbar", "Cam TV Tuner"}));
        std::vector<std::string> lines;
        // rfind with position 0 can match only at the start, so this keeps the lines that begin
        // with the device's name.
        for (const std::string& text : log.Texts())
            if (text.rfind("Cam: ", 0) == 0)
                lines.push_back(text);
        EXPECT_EQ(lines,
            (std::vector<std::string>{"Cam: filter searching...", "Cam: filter found", "Cam: crossbar searching...",
                "Cam: crossbar found", "Cam: second crossbar searching...", "Cam: cannot find second crossbar",
                "Cam: tv-tuner searching...", "Cam: tv-tuner found"}));
    }
    Emulation::Machine::Instance().Reset();
}

} // namespace
