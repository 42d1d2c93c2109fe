// The emulated machine has no devices of its own to write out: its profile is the input.
#include "Hosting/SystemProfile.h"

#include "CommandLine/ToolError.h"

namespace Kestrix {
namespace Capture {

std::string SystemProfileText()
{
    throw RunError("profile --from-system writes a Windows machine's DirectShow devices; here the devices are a "
                   "profile's (profile without --from-system prints the built-in one)");
}

} // namespace Capture
} // namespace Kestrix
