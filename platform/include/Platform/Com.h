#pragma once

// COM base: HRESULT, GUID, IUnknown, COM initialisation, task memory, BSTR, VARIANT and the
// property bag. On Windows the SDK provides all of it; elsewhere the emulated machine does, with
// the SDK's names.
#if defined(_WIN32)
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <ocidl.h>
#else
#include "Platform/emul/ComBase.h"
#include "Platform/emul/OleAuto.h"
#endif
