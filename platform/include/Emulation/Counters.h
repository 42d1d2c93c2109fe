#pragma once

// What the emulated machine has handed out and taken back, so that tests can prove that nothing
// leaks and that the code under test made (or skipped) the calls it should. Linux only.

#include "Platform/emul/PlatformApi.h"

#include <cstdint>

namespace Emulation {

struct Counters {
    // Emulated COM objects alive now (enumerators, monikers, property bags, filters, pins, ...).
    std::int64_t liveObjects = 0;
    // CoTaskMemAlloc blocks not yet freed with CoTaskMemFree (media types and their format
    // blocks, display names, pin ids, page arrays).
    std::int64_t unfreedTaskAllocations = 0;
    // BSTRs not yet freed with SysFreeString (or VariantClear).
    std::int64_t unfreedStrings = 0;
    // Calls since the last ResetCallCounters().
    // CoTaskMemFree / SysFreeString of a pointer the machine never handed out or freed before
    // (the memory is left alone, so the fault shows here instead of as heap damage).
    std::int64_t invalidFrees = 0;
    // CoUninitialize on a thread that holds no COM initialisation (Windows would let it pass;
    // it means an initialisation was balanced on the wrong thread).
    std::int64_t unbalancedUninitializes = 0;
    std::int64_t coCreateInstanceCalls = 0;
    std::int64_t friendlyNameReads = 0;    // IPropertyBag::Read of "FriendlyName"
    std::int64_t displayNameReads = 0;     // IMoniker::GetDisplayName
    std::int64_t mediaTypesHandedOut = 0;  // by IEnumMediaTypes::Next and GetStreamCaps
    std::int64_t propertyFrames = 0;       // OleCreatePropertyFrame
};

// A snapshot; safe from any thread.
KESTRIX_PLATFORM_API Counters GetCounters();
// Sets the call counters (invalid frees included) back to zero; the live and unfreed counts
// stay, they are facts.
KESTRIX_PLATFORM_API void ResetCallCounters();

} // namespace Emulation
