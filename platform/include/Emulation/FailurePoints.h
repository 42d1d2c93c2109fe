#pragma once

// Machine-wide failure points: switched on, the named COM call fails (E_FAIL unless noted) on
// every thread until switched off. Per-device and per-pin faults are part of the device
// description instead (Emulation/Device.h). Linux only; any thread.

#include "Platform/emul/PlatformApi.h"

#include <optional>
#include <string>

namespace Emulation {

enum class FailurePoint {
    CreateSystemDeviceEnum,    // CoCreateInstance(CLSID_SystemDeviceEnum)
    CreateClassEnumerator,     // ICreateDevEnum::CreateClassEnumerator
    CreateCaptureGraphBuilder, // CoCreateInstance(CLSID_CaptureGraphBuilder2)
    CreateFilterGraph,         // CoCreateInstance(CLSID_FilterGraph)
    SetFiltergraph,            // ICaptureGraphBuilder2::SetFiltergraph
    GetMalloc,                 // CoGetMalloc
    OleCreatePropertyFrame,    // OleCreatePropertyFrame
};

KESTRIX_PLATFORM_API void SetFailure(FailurePoint point, bool failing = true);
KESTRIX_PLATFORM_API bool IsFailing(FailurePoint point);
KESTRIX_PLATFORM_API void ClearFailures();

// The names used in device profiles: "createSystemDeviceEnum", "createClassEnumerator",
// "createCaptureGraphBuilder", "createFilterGraph", "setFiltergraph", "getMalloc",
// "oleCreatePropertyFrame".
KESTRIX_PLATFORM_API std::string FailurePointName(FailurePoint point);
KESTRIX_PLATFORM_API std::optional<FailurePoint> FailurePointFromName(const std::string& name);

} // namespace Emulation
