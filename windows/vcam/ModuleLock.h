#pragma once

namespace VirtualCapture {

// Live objects and LockServer calls: DllCanUnloadNow says yes only when none is left, so COM never
// unloads the DLL under an object's code. Any thread.
void ModuleAddRef();
void ModuleRelease();
bool ModuleInUse();

} // namespace VirtualCapture
