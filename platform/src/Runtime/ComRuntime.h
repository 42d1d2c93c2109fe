#pragma once

namespace Emulation {

// Whether CoInitializeEx is in effect on the calling thread.
bool IsComInitialized();

} // namespace Emulation
