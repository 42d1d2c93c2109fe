#pragma once

// COM base: HRESULT, GUID, IUnknown, COM initialisation and task memory.
// On Windows the SDK provides all of it; elsewhere the emulated machine does, with the SDK's names.
#if defined(_WIN32)
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>
#else
#include "Platform/emul/ComBase.h"
#endif
