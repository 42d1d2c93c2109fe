/*
 * Connects the tool to the process-wide emulated machine: one function loads its device profile,
 * the other reports the property sheets it recorded and then clears them.
 */
#include "EmulatedMachine.h"

#include "ToolError.h"

#include "Core/StringConversion.h"
#include "Emulation/Machine.h"
#include "Emulation/PropertyFrames.h"

#include <cstdio>

namespace Kestrix {
namespace Capture {
namespace {

// The braced text takes 38 characters plus the terminator, which fits the 40-byte buffer.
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
    auto& machine = Emulation::Machine::Instance();
    try {
        if (path.empty())
            machine.LoadDefaultProfile();
        else
            machine.LoadProfile(path);
    } catch (const Emulation::ProfileError& error) {
        // Only ProfileError is translated; other exceptions pass through unchanged.
        throw RunError(error.what());
    }
}

void PrintPropertyFrames(std::ostream& out)
{
    for (const auto& call : Emulation::PropertyFrameCalls()) {
        out << "property sheet \"" << Quenda::Core::Utf8FromWstring(call.caption) << "\" with " << call.pages.size()
            << (call.pages.size() == 1 ? " page" : " pages");
        for (const GUID& page : call.pages)
            out << " " << GuidText(page);
        out << "\n";
    }
    // Clearing has to wait until the loop has finished reading the recorded calls.
    Emulation::ClearPropertyFrameCalls();
}

} // namespace Capture
} // namespace Kestrix
