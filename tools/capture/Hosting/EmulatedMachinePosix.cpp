#include "Hosting/EmulatedMachine.h"

#include "CommandLine/TextEscape.h"
#include "CommandLine/ToolError.h"

#include "Core/StringConversion.h"
#include "Emulation/Machine.h"
#include "Emulation/Profile.h"
#include "Emulation/PropertyFrames.h"

#include <cstdio>
#include <cstdlib>

namespace Kestrix {
namespace Capture {
namespace {

std::string GuidText(const GUID& guid)
{
    char text[40];
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
        static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
        guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

} // namespace

void LoadDeviceProfile(const std::string& path)
{
    const char* variable = std::getenv("KESTRIX_DEVICE_PROFILE");
    const std::string chosen = !path.empty() ? path : variable ? variable : "";
    // The machine would read the variable's profile itself when it first starts and report a bad
    // one on its own; the tool loads it below and reports it once, as for --profile.
    unsetenv("KESTRIX_DEVICE_PROFILE");
    auto& machine = Emulation::Machine::Instance();
    try {
        if (chosen.empty())
            machine.LoadDefaultProfile();
        else
            machine.LoadProfile(chosen);
    } catch (const Emulation::ProfileError& error) {
        throw RunError(error.what());
    }
}

const std::string& BuiltInProfileText()
{
    return Emulation::DefaultProfileText();
}

bool PrintPropertyFrames(std::ostream& out)
{
    const auto calls = Emulation::PropertyFrameCalls();
    for (const auto& call : calls) {
        out << "property sheet \"" << EscapeText(Quenda::Core::Utf8FromWstring(call.caption)) << "\" with " << call.pages.size()
            << (call.pages.size() == 1 ? " page" : " pages");
        for (const GUID& page : call.pages)
            out << " " << GuidText(page);
        out << "\n";
    }
    Emulation::ClearPropertyFrameCalls();
    return !calls.empty();
}

} // namespace Capture
} // namespace Kestrix
