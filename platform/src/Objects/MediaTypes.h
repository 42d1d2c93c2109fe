#pragma once

#include "Emulation/Device.h"

namespace Emulation {

// A media type in task memory, as DirectShow hands them out: the receiver frees the format
// block and the struct with CoTaskMemFree. blockSize bytes of block are copied (0: no block).
// Counted in Counters::mediaTypesHandedOut. Null when out of memory.
AM_MEDIA_TYPE* NewMediaType(const GUID& majorType, const GUID& subtype, const GUID& formatType,
    const void* block, ULONG blockSize);

// The media type GetStreamCaps hands out for a capability, and the record it writes.
AM_MEDIA_TYPE* NewCapabilityMediaType(RecordKind kind, const Capability& capability);
AUDIO_STREAM_CONFIG_CAPS AudioRecord(const Capability& capability);
VIDEO_STREAM_CONFIG_CAPS VideoRecord(const Capability& capability);

} // namespace Emulation
