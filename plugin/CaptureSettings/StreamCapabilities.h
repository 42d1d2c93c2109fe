#pragma once

#include "Platform/DShow.h"
#include "SafeTypes/ComPtr.h"
#include "SafeTypes/SafeMediaType.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace Quenda {
namespace Kestrix {
namespace DShow {

class Pin;

// The stream capabilities of one pin as its IAMStreamConfig reports them, with a buffer for one
// capability record. Used on the thread that builds the device.
class StreamCapabilities {
public:
    // Nothing when the pin has no IAMStreamConfig or cannot count its capabilities (each logged),
    // or quietly when its records are shorter than recordSize (the fields read from a record
    // would then lie past the driver's buffer) or longer than any real record (64 KiB).
    static std::optional<StreamCapabilities> Open(const Pin& pin, std::size_t recordSize);

    int Count() const { return count; }
    // Capability index into mediaType and the record. False (logged) when the driver gives
    // nothing: a failure, or a success without a media type, as drivers answer past their list.
    bool Read(int index, SafeMediaType& mediaType);
    // The record read last; at least as long as the recordSize given to Open.
    const BYTE* RecordData() const { return record.data(); }

private:
    StreamCapabilities(ComPtr<IAMStreamConfig> config, int count, std::size_t size)
        : config(std::move(config)), count(count), record(size, 0)
    {
    }

    ComPtr<IAMStreamConfig> config;
    int count;
    std::vector<BYTE> record;
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
