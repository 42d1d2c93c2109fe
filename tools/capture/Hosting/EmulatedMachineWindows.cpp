// On Windows the tool meets the system's devices and property sheets: there is no profile to
// load and nothing recorded to print.
#include "Hosting/EmulatedMachine.h"

#include "CommandLine/ToolError.h"

namespace Kestrix {
namespace Capture {

void LoadDeviceProfile(const std::string& path)
{
    if (!path.empty())
        throw RunError("--profile " + path + ": device profiles are for the emulated machine; on Windows the devices are the system's");
}

bool PrintPropertyFrames(std::ostream&)
{
    // The sheet was the system's own window, modal until closed; the plug-in hands on no word
    // of whether it opened.
    return true;
}

} // namespace Capture
} // namespace Kestrix
