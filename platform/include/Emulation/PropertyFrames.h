#pragma once

// The emulated machine has no windows: every OleCreatePropertyFrame call is recorded here and
// returns at once, as if the user had closed the sheet. Linux only; any thread.

#include "Platform/Com.h"

#include <string>
#include <vector>

namespace Emulation {

struct PropertyFrameCall {
    HWND owner = nullptr;
    std::wstring caption;
    ULONG objectCount = 0;
    // Whether every passed object answered QueryInterface(IID_ISpecifyPropertyPages).
    bool objectsHavePages = false;
    std::vector<GUID> pages;
};

KESTRIX_PLATFORM_API std::vector<PropertyFrameCall> PropertyFrameCalls();
KESTRIX_PLATFORM_API void ClearPropertyFrameCalls();

// GetActiveWindow() answers this handle (null by default) on every thread.
KESTRIX_PLATFORM_API void SetActiveWindow(HWND window);

} // namespace Emulation
